// SPDX-License-Identifier: GPL-3.0-or-later
// res/movra.rc, the resources of movra.exe, compiled into this program and
// read back through the Win32 resource calls as the window reads them.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <vector>

namespace {

HINSTANCE Self() { return GetModuleHandleW(nullptr); }

TEST(Resources, StringIconBitmapManifestAndVersionAreThere) {
  wchar_t text[64] = {};
  ASSERT_GT(LoadStringW(Self(), 101, text, 64), 0);
  EXPECT_EQ(std::wstring(text), L"\u5173\u4e8e Movra(&A)...");  // 关于 Movra(&A)...

  const HANDLE icon = LoadImageW(Self(), MAKEINTRESOURCEW(128), IMAGE_ICON, 32, 32, 0);
  EXPECT_NE(icon, nullptr);
  if (icon) DestroyIcon(static_cast<HICON>(icon));

  const HANDLE bitmap = LoadImageW(Self(), MAKEINTRESOURCEW(130), IMAGE_BITMAP, 0, 0, LR_CREATEDIBSECTION);
  ASSERT_NE(bitmap, nullptr);
  BITMAP info{};
  ASSERT_NE(GetObjectW(bitmap, sizeof info, &info), 0);
  EXPECT_GT(info.bmWidth, 0);
  EXPECT_GT(info.bmHeight, 0);
  DeleteObject(bitmap);

  const HRSRC manifest = FindResourceW(Self(), MAKEINTRESOURCEW(1), MAKEINTRESOURCEW(24));  // RT_MANIFEST
  ASSERT_NE(manifest, nullptr);
  const char* xml = static_cast<const char*>(LockResource(LoadResource(Self(), manifest)));
  const std::string body(xml, SizeofResource(Self(), manifest));
  EXPECT_NE(body.find("Microsoft.Windows.Common-Controls"), std::string::npos);
  EXPECT_NE(body.find("asInvoker"), std::string::npos);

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
