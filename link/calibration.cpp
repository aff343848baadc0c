// SPDX-License-Identifier: GPL-3.0-or-later
#include "calibration.h"

#include <cerrno>
#include <cmath>
#include <cstddef>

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

#include "number_text.h"

namespace movra {
namespace {

// Two numbers and a comma; what lies past the first kilobyte is never looked at.
constexpr std::size_t kLookedAt = 1024;

// Reads the start of a regular file into text; size is what came. Anything
// else (a FIFO, a device, a folder) is never read: a FIFO without a writer
// would keep the open, or the read, waiting for ever.
#ifdef _WIN32
CalibrationRead ReadStart(const char* path, char* text, std::size_t* size) {
  // By its wide name: the ANSI code page would miss a name outside it.
  const auto wide = WideFromUtf8(path);
  if (!wide) return CalibrationRead::Unreadable;
  const HANDLE file = CreateFileW(wide->c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                  nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    const DWORD error = GetLastError();
    return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND ? CalibrationRead::Missing
                                                                          : CalibrationRead::Unreadable;
  }
  // A pipe, a console or a serial port is FILE_TYPE_PIPE or _CHAR; a folder
  // does not open without FILE_FLAG_BACKUP_SEMANTICS.
  DWORD got = 0;
  const bool read = GetFileType(file) == FILE_TYPE_DISK &&
                    ReadFile(file, text, static_cast<DWORD>(kLookedAt), &got, nullptr);
  CloseHandle(file);
  *size = got;
  return read ? CalibrationRead::Read : CalibrationRead::Unreadable;
}
#else
CalibrationRead ReadStart(const char* path, char* text, std::size_t* size) {
  // O_NONBLOCK: the open of a FIFO returns at once instead of waiting for a
  // writer; fstat then tells it from a regular file.
  const int fd = ::open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) return errno == ENOENT ? CalibrationRead::Missing : CalibrationRead::Unreadable;
  struct stat s {};
  bool read = ::fstat(fd, &s) == 0 && S_ISREG(s.st_mode);
  *size = 0;
  while (read && *size < kLookedAt) {
    const ssize_t n = ::read(fd, text + *size, kLookedAt - *size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      read = n == 0;
      break;
    }
    *size += static_cast<std::size_t>(n);
  }
  ::close(fd);
  return read ? CalibrationRead::Read : CalibrationRead::Unreadable;
}
#endif

}  // namespace

CalibrationRead ReadCalibrationFile(const char* path, double& k, double& b) {
  char text[kLookedAt];
  std::size_t size = 0;
  if (const CalibrationRead read = ReadStart(path, text, &size); read != CalibrationRead::Read) return read;

  const char* const end = text + size;
  double value = 0;
  const char* p = ScanNumber(text, end, &value);
  if (!p) return CalibrationRead::NoValidPair;
  const bool kValid = std::isfinite(value);
  if (kValid) k = value;
  // The comma must follow the first number at once; white space may come
  // before the second.
  if (p == end || *p != ',') return CalibrationRead::NoValidPair;
  p = ScanNumber(p + 1, end, &value);
  if (!p) return CalibrationRead::NoValidPair;
  const bool bValid = std::isfinite(value);
  if (bValid) b = value;
  return kValid && bValid ? CalibrationRead::Read : CalibrationRead::NoValidPair;
}

}  // namespace movra
