// SPDX-License-Identifier: GPL-3.0-or-later
#include "record_file.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>

#ifdef _WIN32
#include <io.h>

#include "utf8_win32.h"
#else
#include <unistd.h>
#endif

#include "number_text.h"

namespace movra {
namespace {

// Taken while the program loads, before main: the process's start.
const auto kProcessStart = std::chrono::steady_clock::now();

std::string Reason(int error) { return std::strerror(error); }

#ifdef _WIN32
// The CRT's exclusive create: msvcrt's fopen does not know "x", _wopen's
// _O_EXCL it honours. Binary, so a line end stays exactly CR LF. UTF-8
// names reach the file system as wide names.
int CreateExclusive(const std::string& path) {
  const auto wide = WideFromUtf8(path);
  if (!wide) {
    errno = EINVAL;
    return -1;
  }
  return _wopen(wide->c_str(), _O_WRONLY | _O_CREAT | _O_EXCL | _O_BINARY, _S_IREAD | _S_IWRITE);
}
void RemovePath(const std::string& path) {
  if (const auto wide = WideFromUtf8(path)) _wremove(wide->c_str());
}
long long WriteSome(int fd, const char* data, std::size_t size) {
  return _write(fd, data, static_cast<unsigned>(size));
}
void CutTo(int fd, std::int64_t size) { (void)_chsize_s(fd, size); }
void CloseFd(int fd) { _close(fd); }
#else
int CreateExclusive(const std::string& path) {
  return ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
}
long long WriteSome(int fd, const char* data, std::size_t size) { return ::write(fd, data, size); }
void CutTo(int fd, std::int64_t size) { (void)::ftruncate(fd, static_cast<off_t>(size)); }
void CloseFd(int fd) { ::close(fd); }
void RemovePath(const std::string& path) { ::unlink(path.c_str()); }
#endif

}  // namespace

std::int64_t ProcessElapsedMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - kProcessStart)
      .count();
}

bool LocalTime(WallClock::time_point when, std::tm* local) {
  const std::time_t t = WallClock::to_time_t(when);
#ifdef _WIN32
  return localtime_s(local, &t) == 0;
#else
  return localtime_r(&t, local) != nullptr;
#endif
}

std::string FormatRecordLine(const std::tm& local, double value) {
  char stamp[64];
  const int n = std::snprintf(stamp, sizeof stamp, "%d/%d/%d %d:%d:%d,", local.tm_year + 1900, local.tm_mon + 1,
                              local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec);
  std::string line(stamp, n > 0 ? static_cast<std::size_t>(n) : 0);
  line += FormatFixed(value);
  line += "\r\n";
  return line;
}

std::unique_ptr<RecordFile> RecordFile::CreateAt(const std::string& path, std::string* error) {
  const int fd = CreateExclusive(path);
  if (fd < 0) {
    if (error) *error = Reason(errno);
    return nullptr;
  }
  return std::unique_ptr<RecordFile>(new RecordFile(fd, path));
}

std::unique_ptr<RecordFile> RecordFile::Create(const std::string& directory, std::string* error) {
  const bool bare = directory.empty() || directory.back() == '/' || directory.back() == '\\';
  const std::string prefix = (bare ? directory : directory + "/") + std::to_string(ProcessElapsedMs());
  for (int clash = 0; clash < 1000; ++clash) {
    const std::string path = clash == 0 ? prefix + ".csv" : prefix + "-" + std::to_string(clash) + ".csv";
    if (auto file = CreateAt(path, error)) return file;
    if (errno != EEXIST) return nullptr;
  }
  return nullptr;
}

void RecordFile::Discard(std::unique_ptr<RecordFile> file) {
  if (!file) return;
  const std::string path = file->path();
  file.reset();
  RemovePath(path);
}

RecordFile::~RecordFile() {
  if (m_fd >= 0) CloseFd(m_fd);
}

void RecordFile::Fail() {
  CutTo(m_fd, m_complete);
  CloseFd(m_fd);
  m_fd = -1;
}

bool RecordFile::WriteLine(WallClock::time_point when, double value, std::string* error) {
  if (m_fd < 0) {
    if (error) *error = Reason(EBADF);
    return false;
  }
  std::tm local{};
  if (!LocalTime(when, &local)) {
    if (error) *error = "no local time";
    return false;  // nothing written; the file stays as it is
  }
  const std::string line = FormatRecordLine(local, value);
  std::size_t written = 0;
  while (written < line.size()) {
    const long long n = WriteSome(m_fd, line.data() + written, line.size() - written);
    if (n > 0) {
      written += static_cast<std::size_t>(n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    // A short write is followed by the write that says why (ENOSPC, EFBIG);
    // a write of 0 bytes says nothing.
    const int why = n == 0 ? ENOSPC : errno;
    Fail();
    if (error) *error = Reason(why);
    return false;
  }
  m_complete += static_cast<std::int64_t>(line.size());
  return true;
}

}  // namespace movra
