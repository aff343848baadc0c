// SPDX-License-Identifier: GPL-3.0-or-later
#include "record_file.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <thread>

#ifdef _WIN32
#ifndef NOMINMAX  // libstdc++ for mingw defines it already
#define NOMINMAX
#endif
#include <io.h>
#include <windows.h>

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
int Duplicate(int fd) { return _dup(fd); }
#else
int CreateExclusive(const std::string& path) {
  return ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
}
long long WriteSome(int fd, const char* data, std::size_t size) { return ::write(fd, data, size); }
void CutTo(int fd, std::int64_t size) { (void)::ftruncate(fd, static_cast<off_t>(size)); }
void CloseFd(int fd) { ::close(fd); }
void RemovePath(const std::string& path) { ::unlink(path.c_str()); }
int Duplicate(int fd) { return ::fcntl(fd, F_DUPFD_CLOEXEC, 0); }
#endif

// The folder a record's entry is in: "" and bare names are the working one.
std::string DirectoryOf(const std::string& path) {
  const std::size_t slash = path.find_last_of("/\\");
  if (slash == std::string::npos) return ".";
  return slash == 0 ? path.substr(0, 1) : path.substr(0, slash);
}

std::string SyncReason(int error) { return "syncing to disk: " + Reason(error); }

}  // namespace

int RecordSync::System(Step step, int fd) {
#ifdef _WIN32
  // The CRT's descriptor was opened for writing, as FlushFileBuffers wants.
  // Windows has no sync of a directory entry on its own: FlushFileBuffers
  // writes the file's data and metadata, and NTFS logs the entry with them.
  if (step == Step::Directory) return 0;
  const HANDLE handle = reinterpret_cast<HANDLE>(_get_osfhandle(fd));
  return handle != INVALID_HANDLE_VALUE && FlushFileBuffers(handle) ? 0 : EIO;
#else
  // fdatasync leaves out only metadata that reading the data back does not
  // need (times); the size it writes.
  const int rc = step == Step::Data ? ::fdatasync(fd) : ::fsync(fd);
  return rc == 0 ? 0 : errno;
#endif
}

// The file's own sync thread, on a descriptor of its own (a duplicate), so
// that the file may be cut and closed while a sync runs.
class RecordFile::Syncer {
 public:
  Syncer(int fd, std::string directory, RecordSync sync)
      : m_fd(fd), m_directory(std::move(directory)), m_sync(std::move(sync)), m_thread([this] { Run(); }) {}
  ~Syncer() { Finish(); }

  // A line went in: it is due within m_sync.within. A mutex and, once a
  // second at most, a wake-up: never a wait for the sync itself, which runs
  // without the mutex.
  void Written() {
    bool wake;
    {
      std::lock_guard lock(m_mutex);
      wake = !m_unsynced;
      m_unsynced = true;
    }
    if (wake) m_wake.notify_one();
  }

  // The last sync, then the thread ends; the first failure's errno, or 0.
  int Finish() {
    if (m_thread.joinable()) {
      {
        std::lock_guard lock(m_mutex);
        m_finishing = true;
      }
      m_wake.notify_one();
      m_thread.join();
      CloseFd(m_fd);
    }
    return m_failure;
  }

  int failure() const { return m_failure; }
  void SetFailureHandler(std::function<void()> handler) {
    std::lock_guard lock(m_mutex);
    m_onFailure = std::move(handler);
  }

 private:
  void Run() {
    int error = m_sync.call(RecordSync::Step::File, m_fd);
#ifndef _WIN32
    if (error == 0) {
      // A folder we may not open for reading cannot be synced; its file
      // still is, line by line.
      const int directory = ::open(m_directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
      if (directory >= 0) {
        error = m_sync.call(RecordSync::Step::Directory, directory);
        ::close(directory);
      }
    }
#endif
    auto last = std::chrono::steady_clock::now();
    std::unique_lock lock(m_mutex);
    while (error == 0) {
      m_wake.wait(lock, [this] { return m_unsynced || m_finishing; });
      if (!m_unsynced) return;  // finishing, and all is synced
      // No sooner than `within` after the last sync began, so at most one
      // a second however fast lines come; at once when finishing.
      m_wake.wait_until(lock, last + m_sync.within, [this] { return m_finishing; });
      m_unsynced = false;
      lock.unlock();
      // A line written from here on is marked again and waits for the next.
      last = std::chrono::steady_clock::now();
      error = m_sync.call(RecordSync::Step::Data, m_fd);
      lock.lock();
    }
    m_failure = error;
    const std::function<void()> handler = m_onFailure;
    lock.unlock();
    if (handler) handler();
  }

  const int m_fd;
  const std::string m_directory;
  const RecordSync m_sync;
  std::mutex m_mutex;
  std::condition_variable m_wake;
  bool m_unsynced = false;
  bool m_finishing = false;
  std::function<void()> m_onFailure;
  std::atomic<int> m_failure{0};
  std::thread m_thread;  // last: it starts once everything above is there
};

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

RecordFile::RecordFile(int fd, std::string path, std::unique_ptr<Syncer> syncer)
    : m_fd(fd), m_path(std::move(path)), m_syncer(std::move(syncer)) {}

std::unique_ptr<RecordFile> RecordFile::CreateAt(const std::string& path, std::string* error, RecordSync sync) {
  const int fd = CreateExclusive(path);
  if (fd < 0) {
    if (error) *error = Reason(errno);
    return nullptr;
  }
  const int syncFd = Duplicate(fd);
  if (syncFd < 0) {
    const int why = errno;
    CloseFd(fd);
    RemovePath(path);
    if (error) *error = Reason(why);
    errno = why;
    return nullptr;
  }
  auto syncer = std::make_unique<Syncer>(syncFd, DirectoryOf(path), std::move(sync));
  return std::unique_ptr<RecordFile>(new RecordFile(fd, path, std::move(syncer)));
}

std::unique_ptr<RecordFile> RecordFile::CreateFor(const std::string& directory, std::int64_t elapsedMs,
                                                  std::string* error, RecordSync sync) {
  const bool bare = directory.empty() || directory.back() == '/' || directory.back() == '\\';
  const std::string prefix = (bare ? directory : directory + "/") + std::to_string(elapsedMs);
  for (int clash = 0; clash < 1000; ++clash) {
    const std::string path = clash == 0 ? prefix + ".csv" : prefix + "-" + std::to_string(clash) + ".csv";
    if (auto file = CreateAt(path, error, sync)) return file;
    if (errno != EEXIST) return nullptr;
  }
  return nullptr;
}

std::unique_ptr<RecordFile> RecordFile::Create(const std::string& directory, std::string* error, RecordSync sync) {
  return CreateFor(directory, ProcessElapsedMs(), error, std::move(sync));
}

void RecordFile::Discard(std::unique_ptr<RecordFile> file) {
  if (!file) return;
  const std::string path = file->path();
  file.reset();
  RemovePath(path);
}

RecordFile::~RecordFile() { Close(); }

bool RecordFile::Close(std::string* error) {
  const int failure = m_syncer ? m_syncer->Finish() : 0;
  m_syncer.reset();
  if (m_fd >= 0) CloseFd(m_fd);
  m_fd = -1;
  if (failure != 0 && error) *error = SyncReason(failure);
  return failure == 0;
}

void RecordFile::SetSyncFailureHandler(std::function<void()> handler) {
  if (m_syncer) m_syncer->SetFailureHandler(std::move(handler));
}

bool RecordFile::syncFailed(std::string* reason) const {
  const int failure = m_syncer ? m_syncer->failure() : 0;
  if (failure != 0 && reason) *reason = SyncReason(failure);
  return failure != 0;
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
  if (syncFailed(error)) {
    // What is in the file is whole; the disk may not hold all of it.
    CloseFd(m_fd);
    m_fd = -1;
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
  if (m_syncer) m_syncer->Written();
  return true;
}

}  // namespace movra
