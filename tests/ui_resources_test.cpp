// SPDX-License-Identifier: GPL-3.0-or-later
// The Windows icon res/movra.ico: the 13 images older shells and small sizes
// pick from, each whole and readable.
#include <gtest/gtest.h>

#include <QImage>
#include <QImageReader>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <set>
#include <utility>
#include <vector>

namespace {

std::uint32_t Le(const std::vector<unsigned char>& d, std::size_t at, int bytes) {
  std::uint32_t v = 0;
  for (int i = bytes - 1; i >= 0; --i) v = v << 8 | d.at(at + i);
  return v;
}

TEST(Resources, TheIconHoldsThirteenImagesAtFourEightAndThirtyTwoBitsPerPixel) {
  const std::string path = MOVRA_SOURCE_DIR "/res/movra.ico";
  std::ifstream in(path, std::ios::binary);
  const std::vector<unsigned char> d((std::istreambuf_iterator<char>(in)), {});
  ASSERT_GE(d.size(), 6u);
  EXPECT_EQ(Le(d, 2, 2), 1u) << "an icon, not a cursor";
  const std::uint32_t count = Le(d, 4, 2);
  ASSERT_EQ(count, 13u);

  std::set<std::pair<int, int>> images;  // (size, bits per pixel)
  for (std::uint32_t i = 0; i < count; ++i) {
    // ICONDIRENTRY: width, height (0 for 256), colour count, reserved,
    // planes, bits per pixel, bytes, offset.
    const std::size_t e = 6 + 16 * i;
    const int size = d.at(e) == 0 ? 256 : d.at(e);
    const int bpp = static_cast<int>(Le(d, e + 6, 2));
    const std::uint32_t bytes = Le(d, e + 8, 4), offset = Le(d, e + 12, 4);
    ASSERT_LE(std::uint64_t{offset} + bytes, d.size()) << i;
    images.insert({size, bpp});
    EXPECT_EQ(d.at(e + 2), bpp == 4 ? 16 : 0) << i;
    if (Le(d, offset, 4) == 0x474E5089u) {  // "\x89PNG": the 256 px image
      EXPECT_EQ(size, 256);
      continue;
    }
    // BITMAPINFOHEADER: twice the height (colour bits and AND mask), and
    // the palette, the colour bits and the mask fill the image exactly.
    ASSERT_EQ(Le(d, offset, 4), 40u) << i;
    EXPECT_EQ(static_cast<int>(Le(d, offset + 4, 4)), size) << i;
    EXPECT_EQ(static_cast<int>(Le(d, offset + 8, 4)), 2 * size) << i;
    EXPECT_EQ(static_cast<int>(Le(d, offset + 14, 2)), bpp) << i;
    const std::uint32_t colours = bpp <= 8 ? (Le(d, offset + 32, 4) ? Le(d, offset + 32, 4) : 1u << bpp) : 0;
    const std::uint32_t colourBits = (size * bpp + 31) / 32 * 4 * size, mask = (size + 31) / 32 * 4 * size;
    EXPECT_EQ(bytes, 40 + 4 * colours + colourBits + mask) << i;
  }
  std::set<std::pair<int, int>> expected{{256, 32}};
  for (int size : {16, 24, 32, 48})
    for (int bpp : {4, 8, 32}) expected.insert({size, bpp});
  EXPECT_EQ(images, expected);

  // And a reader of icons takes every one of them, at its size.
  QImageReader reader(QString::fromUtf8(path.c_str()), "ico");
  ASSERT_EQ(reader.imageCount(), 13);
  std::multiset<int> sizes;
  for (int i = 0; i < reader.imageCount(); ++i) {
    ASSERT_TRUE(reader.jumpToImage(i));
    const QImage image = reader.read();
    ASSERT_FALSE(image.isNull()) << i << ": " << reader.errorString().toStdString();
    EXPECT_EQ(image.width(), image.height());
    sizes.insert(image.width());
  }
  EXPECT_EQ(sizes, (std::multiset<int>{16, 16, 16, 24, 24, 24, 32, 32, 32, 48, 48, 48, 256}));
}

}  // namespace
