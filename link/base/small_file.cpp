// SPDX-License-Identifier: GPL-3.0-or-later
#include "small_file.h"

#include <cerrno>
#include <cstring>

#ifdef _WIN32
#ifndef NOMINMAX  // libstdc++ for mingw defines it already
#define NOMINMAX
#endif
#include <windows.h>

#include "utf8_win32.h"
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace movra {
namespace {

// Appends to file->content until the end or limit + 1 bytes; read(data,
// size) gives the bytes it read, 0 at the end, -1 (errno set) on failure.
template <class Read>
void ReadUpToLimit(SmallFile* file, Read read) {
  char buffer[4096];
  for (;;) {
    const std::size_t room = file->limit + 1 - file->content.size();
    const long long n = read(buffer, room < sizeof buffer ? room : sizeof buffer);
    if (n < 0) {
      file->status = SmallFileStatus::Failed;
      file->systemError = errno;
      file->content.clear();
      return;
    }
    if (n == 0) break;
    file->content.append(buffer, static_cast<std::size_t>(n));
    if (file->content.size() > file->limit) {
      file->content.resize(file->limit);
      file->status = SmallFileStatus::TooLarge;
      return;
    }
  }
  file->status = SmallFileStatus::Read;
}

#ifdef _WIN32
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

void ReadInto(const std::string& path, SmallFile* file) {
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
#else
void ReadInto(const std::string& path, SmallFile* file) {
  // O_NONBLOCK: the open of a FIFO returns at once instead of waiting for a
  // writer; fstat then tells it from a regular file. O_NOCTTY: a terminal's
  // name never makes it the process's controlling one.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) {
    if (errno == ENOENT) file->status = SmallFileStatus::Missing;
    else file->systemError = errno;
    return;
  }
  struct stat s {};
  if (::fstat(fd, &s) != 0) {
    file->systemError = errno;
  } else if (!S_ISREG(s.st_mode)) {
    file->status = SmallFileStatus::NotRegular;
  } else {
    // The mode of the file that was read, not of whatever the name means now.
    file->mode = static_cast<unsigned>(s.st_mode & 07777);
    ReadUpToLimit(file, [fd](char* data, std::size_t size) -> long long {
      for (;;) {
        const ssize_t n = ::read(fd, data, size);
        if (n >= 0 || errno != EINTR) return n;
      }
    });
  }
  ::close(fd);
}
#endif

}  // namespace

SmallFile ReadSmallFile(const std::string& path, std::size_t limit) {
  SmallFile file;
  file.limit = limit;
  ReadInto(path, &file);
  return file;
}

std::string SmallFileReason(const SmallFile& file) {
  switch (file.status) {
    case SmallFileStatus::Read: return {};
    case SmallFileStatus::TooLarge: return "larger than " + std::to_string(file.limit) + " bytes";
    case SmallFileStatus::Missing: return std::strerror(ENOENT);
    case SmallFileStatus::NotRegular: return "not a regular file";
    case SmallFileStatus::Failed: break;
  }
  return std::strerror(file.systemError);
}

}  // namespace movra
