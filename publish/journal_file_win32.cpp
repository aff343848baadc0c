// SPDX-License-Identifier: GPL-3.0-or-later
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#ifndef NOMINMAX  // libstdc++ for mingw defines it already
#define NOMINMAX
#endif
#include <windows.h>

#include <cerrno>
#include <cstdlib>
#include <climits>
#include <cstring>
#include <optional>

#include "journal_file.h"
#include "utf8_win32.h"

namespace movra::publish::journal_file {
namespace {

// For the C runtime's calls (_wopen, _write), which report through errno. Calls to the Windows API
// report through GetLastError and need FailedWin instead.
bool Failed(std::string* error) {
  *error = std::strerror(errno);
  return false;
}

// The system's words for the last error, without the line end it adds.
bool FailedWin(std::string* error) {
  // Read before anything else, since later calls may replace the thread's last error.
  const DWORD code = GetLastError();
  wchar_t* text = nullptr;
  // With ALLOCATE_BUFFER the system allocates the text and stores its address in the pointer,
  // hence the cast; LocalFree gives it back. IGNORE_INSERTS leaves placeholders such as %1 as they
  // are, because no arguments are passed for them.
  const DWORD n = FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                                     FORMAT_MESSAGE_IGNORE_INSERTS,
                                 nullptr, code, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
  // A code the system has no text for, 1234 say, becomes "error 1234".
  std::string words = n ? Utf8FromWide(std::wstring_view(text, n)) : "error " + std::to_string(code);
  if (text) LocalFree(text);
  while (!words.empty() && (words.back() == '\n' || words.back() == '\r' || words.back() == '.')) words.pop_back();
  *error = words;
  return false;
}

std::optional<std::wstring> Wide(const std::string& path, std::string* error) {
  auto wide = WideFromUtf8(path);
  if (!wide) *error = "the name is no UTF-8";
  return wide;
}

// Binary: the journal's lines end in LF alone, as written.
bool Open(const std::string& path, int flags, File* file, std::string* error) {
  const auto wide = Wide(path, error);
  if (!wide) return false;
  file->fd = _wopen(wide->c_str(), flags | _O_WRONLY | _O_CREAT | _O_BINARY | _O_NOINHERIT, _S_IREAD | _S_IWRITE);
  return file->fd >= 0 || Failed(error);
}

}  // namespace

std::string UserFolder() {
  const wchar_t* local = _wgetenv(L"LOCALAPPDATA");
  // An empty result means there is no folder to offer; callers must test for it before adding a
  // file name.
  if (!local || !local[0]) return {};
  return Utf8FromWide(local) + "\\Movra\\outbox";
}

bool MakeFolders(const std::string& path, std::string* error) {
  const auto wide = Wide(path, error);
  if (!wide) return false;
  // For C:\Movra\outbox the parts are "C:", which is skipped, then "C:\Movra" and the whole path.
  // Both kinds of slash end a part.
  for (std::size_t at = 1; at <= wide->size(); ++at) {
    if (at < wide->size() && (*wide)[at] != L'\\' && (*wide)[at] != L'/') continue;
    const std::wstring part = wide->substr(0, at);
    if (part.size() == 2 && part[1] == L':') continue;  // a drive
    if (!CreateDirectoryW(part.c_str(), nullptr) && GetLastError() != ERROR_ALREADY_EXISTS) return FailedWin(error);
  }
  // ERROR_ALREADY_EXISTS is also what a plain file of that name gives, so the attributes decide.
  const DWORD attributes = GetFileAttributesW(wide->c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return FailedWin(error);
  if (!(attributes & FILE_ATTRIBUTE_DIRECTORY)) {
    *error = "not a folder";
    return false;
  }
  return true;
}

bool OpenAppend(const std::string& path, File* file, std::string* error) {
  return Open(path, _O_APPEND, file, error);
}

bool CreateEmpty(const std::string& path, File* file, std::string* error) {
  return Open(path, _O_TRUNC, file, error);
}

bool WriteAll(File file, const char* data, std::size_t size, std::string* error) {
  while (size > 0) {
    // _write returns an int, so a larger piece could not be reported back. 3 GiB goes out in at
    // least two rounds, and a short write simply leaves more for the next.
    const int n = _write(file.fd, data, static_cast<unsigned>(size > INT_MAX ? INT_MAX : size));
    if (n <= 0) {
      // Zero bytes written sets no errno, so the message would otherwise come from some earlier
      // failure.
      if (n == 0) errno = ENOSPC;
      return Failed(error);
    }
    data += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

bool SyncData(File file, std::string* error) {
  // The flush needs the system handle behind the C runtime's descriptor. The descriptor still owns
  // that handle, so it must not be closed here.
  const HANDLE handle = reinterpret_cast<HANDLE>(_get_osfhandle(file.fd));
  return (handle != INVALID_HANDLE_VALUE && FlushFileBuffers(handle)) || FailedWin(error);
}

void Close(File* file) {
  if (file->fd >= 0) _close(file->fd);
  // Marks the file closed, so a second Close does nothing and cannot hit a descriptor number that
  // has since been reused.
  file->fd = -1;
}

// NTFS logs the new name with the move, which WRITE_THROUGH waits for.
bool Replace(const std::string& from, const std::string& to, std::string* error) {
  const auto wideFrom = Wide(from, error);
  // The second name is converted only if the first one was, so one test of wideTo covers both and
  // the error is that of the name that failed.
  const auto wideTo = wideFrom ? Wide(to, error) : std::nullopt;
  if (!wideTo) return false;
  return MoveFileExW(wideFrom->c_str(), wideTo->c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) ||
         FailedWin(error);
}

bool Remove(const std::string& path) {
  const auto wide = WideFromUtf8(path);
  // A name that is not UTF-8 counts as not removed; no reason is given for either failure.
  return wide && DeleteFileW(wide->c_str());
}

Lock::~Lock() {
  // -1 is INVALID_HANDLE_VALUE as a number, here the mark for a lock not held. Closing the handle
  // ends the lock; the file itself stays.
  if (m_handle != -1) CloseHandle(reinterpret_cast<HANDLE>(m_handle));
}

// Opened with no sharing: a second open fails with a sharing violation
// while the first handle lives.
bool Lock::Take(const std::string& path, std::string* error) {
  const auto wide = Wide(path, error);
  if (!wide) return false;
  // OPEN_ALWAYS also takes a file left by an earlier run: what locks is the open handle, not the
  // file's existence. The 0 is the share mode.
  const HANDLE handle = CreateFileW(wide->c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_ALWAYS,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    if (GetLastError() == ERROR_SHARING_VIOLATION) {
      *error = "in use by another program";
      return false;
    }
    return FailedWin(error);
  }
  // Set only on success, so after a refused Take the destructor has nothing to close.
  m_path = path;
  m_handle = reinterpret_cast<long long>(handle);
  return true;
}

}  // namespace movra::publish::journal_file
