// SPDX-License-Identifier: GPL-3.0-or-later
#ifndef NOMINMAX  // libstdc++ for mingw defines it already
#define NOMINMAX
#endif
#include <windows.h>

#include <cerrno>

#include "small_file_platform.h"
#include "utf8_win32.h"

namespace movra {
namespace {

// The errno nearest to a Windows error, for the message's words.
int ErrnoOf(DWORD error) {
  switch (error) {
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION: return EACCES;
    case ERROR_INVALID_NAME:
    case ERROR_BAD_PATHNAME:
    case ERROR_DIRECTORY: return EINVAL;
    case ERROR_FILENAME_EXCED_RANGE: return ENAMETOOLONG;
    case ERROR_TOO_MANY_OPEN_FILES: return EMFILE;
    default: return EIO;
  }
}

}  // namespace

void ReadSmallFileInto(const std::string& path, SmallFile* file) {
  const auto wide = WideFromUtf8(path);
  if (!wide) {
    file->systemError = EINVAL;
    return;
  }
  const HANDLE handle = CreateFileW(wide->c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                    nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    const DWORD error = GetLastError();
    if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) {
      file->status = SmallFileStatus::Missing;
      return;
    }
    // A folder does not open without FILE_FLAG_BACKUP_SEMANTICS.
    const DWORD attributes = GetFileAttributesW(wide->c_str());
    if (error == ERROR_ACCESS_DENIED && attributes != INVALID_FILE_ATTRIBUTES &&
        (attributes & FILE_ATTRIBUTE_DIRECTORY)) {
      file->status = SmallFileStatus::NotRegular;
      return;
    }
    file->systemError = ErrnoOf(error);
    return;
  }
  // A pipe, a console or a serial port is FILE_TYPE_PIPE or _CHAR.
  if (GetFileType(handle) != FILE_TYPE_DISK) {
    file->status = SmallFileStatus::NotRegular;
  } else {
    ReadUpToLimit(file, [handle](char* data, std::size_t size) -> long long {
      DWORD got = 0;
      if (ReadFile(handle, data, static_cast<DWORD>(size), &got, nullptr)) return got;
      errno = ErrnoOf(GetLastError());
      return -1;
    });
  }
  CloseHandle(handle);
}

}  // namespace movra
