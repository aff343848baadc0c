// SPDX-License-Identifier: GPL-3.0-or-later
// res/movra.rc, the resources of movra.exe, compiled into this program and
// read back from its resource section. Only kernel32 and version.dll calls:
// user32 would start wine's desktop, seconds under test.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

HMODULE Self() { return GetModuleHandleW(nullptr); }

// The bytes of resource id of the given type, empty when it is not there.
std::string Resource(int id, int type) {
  const HRSRC found = FindResourceW(Self(), MAKEINTRESOURCEW(id), MAKEINTRESOURCEW(type));
  if (!found) return {};
  const char* data = static_cast<const char*>(LockResource(LoadResource(Self(), found)));
  return std::string(data, SizeofResource(Self(), found));
}

// String id from its string table block: 16 strings a block, each a
// length in UTF-16 units and the text.
std::wstring TableString(int id) {
  const std::string block = Resource(id / 16 + 1, 6);  // RT_STRING
  std::size_t at = 0;
  for (int i = 0; i < 16 && at + 2 <= block.size(); ++i) {
    std::uint16_t length = 0;
    std::memcpy(&length, block.data() + at, 2);
    at += 2;
    if (i == id % 16) return std::wstring(reinterpret_cast<const wchar_t*>(block.data() + at), length);
    at += 2u * length;
  }
  return {};
}

TEST(Resources, StringIconBitmapManifestAndVersionAreThere) {
  EXPECT_EQ(TableString(101), L"\u5173\u4e8e Movra(&A)...");  // 关于 Movra(&A)...

  // Icon 128: a group (RT_GROUP_ICON) of images, a 32 x 32 one among them;
  // each entry is 14 bytes after the 6-byte header, its image id last.
  const std::string group = Resource(128, 14);
  ASSERT_GE(group.size(), 6u);
  std::uint16_t count = 0;
  std::memcpy(&count, group.data() + 4, 2);
  ASSERT_EQ(group.size(), 6u + 14u * count);
  bool has32 = false;
  for (std::uint16_t i = 0; i < count; ++i) {
    const char* entry = group.data() + 6 + 14 * i;
    std::uint16_t image = 0;
    std::memcpy(&image, entry + 12, 2);
    EXPECT_FALSE(Resource(image, 3).empty()) << "icon image " << image;  // RT_ICON
    has32 = has32 || (static_cast<unsigned char>(entry[0]) == 32 && static_cast<unsigned char>(entry[1]) == 32);
  }
  EXPECT_TRUE(has32);

  // Bitmap 130: a BITMAPINFOHEADER and its pixels.
  const std::string bitmap = Resource(130, 2);  // RT_BITMAP
  ASSERT_GE(bitmap.size(), sizeof(BITMAPINFOHEADER));
  BITMAPINFOHEADER header{};
  std::memcpy(&header, bitmap.data(), sizeof header);
  EXPECT_EQ(header.biSize, sizeof header);
  EXPECT_GT(header.biWidth, 0);
  EXPECT_NE(header.biHeight, 0);

  const std::string manifest = Resource(1, 24);  // RT_MANIFEST
  EXPECT_NE(manifest.find("Microsoft.Windows.Common-Controls"), std::string::npos);
  EXPECT_NE(manifest.find("asInvoker"), std::string::npos);

  wchar_t path[MAX_PATH];
  GetModuleFileNameW(nullptr, path, MAX_PATH);
  DWORD handle = 0;
  const DWORD size = GetFileVersionInfoSizeW(path, &handle);
  ASSERT_GT(size, 0u);
  std::vector<char> block(size);
  ASSERT_TRUE(GetFileVersionInfoW(path, 0, size, block.data()));
  VS_FIXEDFILEINFO* fixed = nullptr;
  UINT length = 0;
  ASSERT_TRUE(VerQueryValueW(block.data(), L"\\", reinterpret_cast<void**>(&fixed), &length));
  EXPECT_EQ(fixed->dwFileVersionMS, 0x00010000u);  // 1.0
  EXPECT_EQ(fixed->dwFileVersionLS, 0x00000001u);  // .0.1
  wchar_t* product = nullptr;
  ASSERT_TRUE(VerQueryValueW(block.data(), L"\\StringFileInfo\\080404b0\\ProductName",
                             reinterpret_cast<void**>(&product), &length));
  EXPECT_EQ(std::wstring(product), L"Movra");
}

}  // namespace
