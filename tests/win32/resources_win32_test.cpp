// SPDX-License-Identifier: GPL-3.0-or-later
// The resources linked into movra.exe and movra-cli.exe, read from the
// programs' files: string 101, icon 128 and bitmap 130 (the window), and in
// both the manifest and the version resource, whose version is project()'s
// (MOVRA_VERSION). Only kernel32 and version.dll calls.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

// A path of the build (Linux) as wine sees it: drive Z: is /.
std::wstring WinePath(const char* unixPath) {
  std::wstring path = L"Z:";
  for (const char* c = unixPath; *c; ++c) path += *c == '/' ? L'\\' : static_cast<wchar_t>(*c);
  return path;
}

std::wstring Widen(const char* text) { return std::wstring(text, text + std::strlen(text)); }

class Program {
 public:
  explicit Program(const std::wstring& path)
      : m_path(path), m_module(LoadLibraryExW(path.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE)) {}
  ~Program() {
    if (m_module) FreeLibrary(m_module);
  }
  bool loaded() const { return m_module != nullptr; }

  // The bytes of resource id of the given type, empty when it is not there.
  std::string Resource(int id, int type) const {
    const HRSRC found = FindResourceW(m_module, MAKEINTRESOURCEW(id), MAKEINTRESOURCEW(type));
    if (!found) return {};
    const char* data = static_cast<const char*>(LockResource(LoadResource(m_module, found)));
    return std::string(data, SizeofResource(m_module, found));
  }

  // String id from its string table block: 16 strings a block, each a
  // length in UTF-16 units and the text.
  std::wstring TableString(int id) const {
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

  // The version resource: its fixed part and a string of block 080404b0.
  std::vector<char> VersionBlock() const {
    DWORD handle = 0;
    const DWORD size = GetFileVersionInfoSizeW(m_path.c_str(), &handle);
    std::vector<char> block(size);
    if (size == 0 || !GetFileVersionInfoW(m_path.c_str(), 0, size, block.data())) block.clear();
    return block;
  }

 private:
  std::wstring m_path;
  HMODULE m_module;
};

std::wstring VersionString(std::vector<char>& block, const wchar_t* name) {
  wchar_t* text = nullptr;
  UINT length = 0;
  const std::wstring key = std::wstring(L"\\StringFileInfo\\080404b0\\") + name;
  if (!VerQueryValueW(block.data(), key.c_str(), reinterpret_cast<void**>(&text), &length)) return L"(none)";
  return text;
}

struct ProgramCase {
  const char* path;
  const wchar_t* description;
  const wchar_t* fileName;
  const char* name;
};

class Resources : public testing::TestWithParam<ProgramCase> {};

TEST_P(Resources, ManifestAndVersionAreProjectVersions) {
  const ProgramCase& c = GetParam();
  const Program program(WinePath(c.path));
  ASSERT_TRUE(program.loaded()) << c.path;

  const std::string manifest = program.Resource(1, 24);  // RT_MANIFEST, id 1: the process's own
  EXPECT_NE(manifest.find("name=\"Microsoft.Windows.Common-Controls\" version=\"6.0.0.0\""), std::string::npos);
  EXPECT_NE(manifest.find("level=\"asInvoker\" uiAccess=\"false\""), std::string::npos);
  EXPECT_NE(manifest.find(">PerMonitorV2, PerMonitor</dpiAwareness>"), std::string::npos);
  EXPECT_NE(manifest.find("version=\"" MOVRA_VERSION "\"/>"), std::string::npos) << manifest;

  std::vector<char> block = program.VersionBlock();
  ASSERT_FALSE(block.empty());
  VS_FIXEDFILEINFO* fixed = nullptr;
  UINT length = 0;
  ASSERT_TRUE(VerQueryValueW(block.data(), L"\\", reinterpret_cast<void**>(&fixed), &length));
  unsigned major = 0, minor = 0, patch = 0, tweak = 0;
  ASSERT_EQ(std::sscanf(MOVRA_VERSION, "%u.%u.%u.%u", &major, &minor, &patch, &tweak), 4);
  EXPECT_EQ(fixed->dwFileVersionMS, major << 16 | minor);
  EXPECT_EQ(fixed->dwFileVersionLS, patch << 16 | tweak);
  EXPECT_EQ(fixed->dwProductVersionMS, fixed->dwFileVersionMS);
  EXPECT_EQ(fixed->dwProductVersionLS, fixed->dwFileVersionLS);
  EXPECT_EQ(VersionString(block, L"FileVersion"), Widen(MOVRA_VERSION));
  EXPECT_EQ(VersionString(block, L"ProductVersion"), Widen(MOVRA_VERSION));
  EXPECT_EQ(VersionString(block, L"FileDescription"), c.description);
  EXPECT_EQ(VersionString(block, L"OriginalFilename"), c.fileName);
  EXPECT_EQ(VersionString(block, L"InternalName"), c.fileName);
  EXPECT_EQ(VersionString(block, L"ProductName"), L"Movra");
  // Chinese (PRC), Unicode.
  WORD* translation = nullptr;
  ASSERT_TRUE(VerQueryValueW(block.data(), L"\\VarFileInfo\\Translation", reinterpret_cast<void**>(&translation),
                             &length));
  ASSERT_GE(length, 4u);
  EXPECT_EQ(translation[0], 0x0804);
  EXPECT_EQ(translation[1], 1200);
}

TEST(WindowResources, StringIconAndBitmapAreInMovraExe) {
  const Program program(WinePath(MOVRA_EXE));
  ASSERT_TRUE(program.loaded());
  EXPECT_EQ(program.TableString(101), L"\u5173\u4e8e Movra(&A)...");  // 关于 Movra(&A)...

  // Icon 128: a group (RT_GROUP_ICON) of images, a 32 x 32 and a 256 x 256
  // one (0 in the group's byte) among them; each entry is 14 bytes after
  // the 6-byte header, its image id last.
  const std::string group = program.Resource(128, 14);
  ASSERT_GE(group.size(), 6u);
  std::uint16_t count = 0;
  std::memcpy(&count, group.data() + 4, 2);
  ASSERT_EQ(group.size(), 6u + 14u * count);
  bool has32 = false, has256 = false;
  for (std::uint16_t i = 0; i < count; ++i) {
    const char* entry = group.data() + 6 + 14 * i;
    std::uint16_t image = 0;
    std::memcpy(&image, entry + 12, 2);
    EXPECT_FALSE(program.Resource(image, 3).empty()) << "icon image " << image;  // RT_ICON
    const auto w = static_cast<unsigned char>(entry[0]), h = static_cast<unsigned char>(entry[1]);
    has32 = has32 || (w == 32 && h == 32);
    has256 = has256 || (w == 0 && h == 0);
  }
  EXPECT_TRUE(has32);
  EXPECT_TRUE(has256);

  // Bitmap 130: 111 x 112 pixels, 24 bits, uncompressed.
  const std::string bitmap = program.Resource(130, 2);  // RT_BITMAP
  ASSERT_GE(bitmap.size(), sizeof(BITMAPINFOHEADER));
  BITMAPINFOHEADER header{};
  std::memcpy(&header, bitmap.data(), sizeof header);
  EXPECT_EQ(header.biSize, sizeof header);
  EXPECT_EQ(header.biWidth, 111);
  EXPECT_EQ(header.biHeight, 112);
  EXPECT_EQ(header.biBitCount, 24);
  EXPECT_EQ(header.biCompression, static_cast<DWORD>(BI_RGB));
}

INSTANTIATE_TEST_SUITE_P(Programs, Resources,
                         testing::Values(ProgramCase{MOVRA_EXE, L"Movra", L"Movra.exe", "movra"},
                                         ProgramCase{MOVRA_CLI_EXE, L"movra-cli", L"movra-cli.exe", "movra_cli"}),
                         [](const testing::TestParamInfo<ProgramCase>& info) { return std::string(info.param.name); });

}  // namespace
