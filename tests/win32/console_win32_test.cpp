// SPDX-License-Identifier: GPL-3.0-or-later
// movra-cli.exe's messages with non-ASCII text: on a console they read as
// written (wide text, whatever the console's code page); into a file or a
// pipe they go as UTF-8.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstring>
#include <string>

namespace {

std::wstring WinePath(const char* unixPath) {
  std::wstring path = L"Z:";
  for (const char* c = unixPath; *c; ++c) path += *c == '/' ? L'\\' : static_cast<wchar_t>(*c);
  return path;
}

// A record file in a folder that is not there: movra-cli says so, naming
// the file, before it opens any port (exit status 4).
const wchar_t* const kMissingFolder = L"\u4e0d\u5b58\u5728";  // 不存在
const wchar_t* const kRecordName = L"\u8bb0\u5f55-\u00b5.csv";  // 记录-µ.csv

// Runs movra-cli.exe with its standard output and error on handle; its exit
// status.
DWORD RunCli(HANDLE output, DWORD flags) {
  std::wstring command = L"\"" + WinePath(MOVRA_CLI_EXE) + L"\" record --port COM1 --out " + kMissingFolder +
                         L"\\" + kRecordName;
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = INVALID_HANDLE_VALUE;
  startup.hStdOutput = output;
  startup.hStdError = output;
  PROCESS_INFORMATION info{};
  if (!CreateProcessW(nullptr, command.data(), nullptr, nullptr, TRUE, flags, nullptr, nullptr, &startup, &info))
    return 999;
  WaitForSingleObject(info.hProcess, 30000);
  DWORD code = 998;
  GetExitCodeProcess(info.hProcess, &code);
  CloseHandle(info.hProcess);
  CloseHandle(info.hThread);
  return code;
}

std::string Utf8(const std::wstring& text) {
  std::string out(static_cast<std::size_t>(text.size() * 4), '\0');
  out.resize(static_cast<std::size_t>(WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()),
                                                          out.data(), static_cast<int>(out.size()), nullptr,
                                                          nullptr)));
  return out;
}

TEST(CliConsole, AConsoleShowsTheNonAsciiNameAsWritten) {
  // A console of this process's own, in a code page that is not UTF-8
  // (wine's is 437 here: UTF-8 bytes show as other characters, as they do
  // in a Chinese console's 936). Switching takes wine 10 s: only if needed.
  FreeConsole();
  ASSERT_TRUE(AllocConsole());
  if (GetConsoleOutputCP() == CP_UTF8) {
    ASSERT_TRUE(SetConsoleOutputCP(437));
  }
  SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
  const HANDLE console = CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                     &inherit, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(console, INVALID_HANDLE_VALUE);
  EXPECT_EQ(RunCli(console, 0), 4u);  // on this console

  CONSOLE_SCREEN_BUFFER_INFO buffer{};
  ASSERT_TRUE(GetConsoleScreenBufferInfo(console, &buffer));
  std::wstring screen;
  for (SHORT row = 0; row <= buffer.dwCursorPosition.Y; ++row) {
    std::wstring line(static_cast<std::size_t>(buffer.dwSize.X), L' ');
    DWORD read = 0;
    ReadConsoleOutputCharacterW(console, line.data(), buffer.dwSize.X, COORD{0, row}, &read);
    screen += line.substr(0, read);
  }
  CloseHandle(console);
  FreeConsole();
  EXPECT_NE(screen.find(std::wstring(L"movra-cli: cannot create the record file ") + kMissingFolder + L"\\" +
                        kRecordName),
            std::wstring::npos)
      << Utf8(screen);
}

TEST(CliConsole, AFileGetsTheNameInUtf8) {
  wchar_t folder[MAX_PATH];
  GetTempPathW(MAX_PATH, folder);
  const std::wstring path = std::wstring(folder) + L"movra-console-" + std::to_wstring(GetCurrentProcessId()) + L".txt";
  SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
  const HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inherit, CREATE_ALWAYS, 0, nullptr);
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  EXPECT_EQ(RunCli(file, DETACHED_PROCESS), 4u);  // no console at all
  CloseHandle(file);

  std::string bytes(4096, '\0');
  const HANDLE back = CreateFileW(path.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  DWORD read = 0;
  ReadFile(back, bytes.data(), static_cast<DWORD>(bytes.size()), &read, nullptr);
  CloseHandle(back);
  bytes.resize(read);
  DeleteFileW(path.c_str());
  EXPECT_NE(bytes.find(Utf8(std::wstring(kMissingFolder) + L"\\" + kRecordName)), std::string::npos) << bytes;
}

}  // namespace
