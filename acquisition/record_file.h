// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <chrono>
#include <cstdint>
#include <ctime>
#include <functional>
#include <memory>
#include <string>

#include "reading_sink.h"

namespace movra {

// Milliseconds since the process started, on the monotonic clock.
std::int64_t ProcessElapsedMs();

// One record line: "2024/3/5 9:7:2,12.345000" and CR LF, the line end the
// records have always had, on every platform. The reading always has a
// decimal point.
std::string FormatRecordLine(const std::tm& local, double value);

// The local time of a moment, through each platform's thread-safe call.
bool LocalTime(WallClock::time_point when, std::tm* local);

// How a record reaches the disk. The system's calls by default; a test
// gives a fake that fails or takes its time.
struct RecordSync {
  enum class Step {
    File,       // at creation: the new file itself (fsync; FlushFileBuffers)
    Directory,  // at creation, POSIX only: its entry in the directory (fsync)
    Data,       // the lines written since the last sync (fdatasync; FlushFileBuffers)
  };
  // fd: the file's descriptor (the CRT's on Windows), or the directory's.
  // Returns 0, or the errno of the failure.
  using Call = std::function<int(Step step, int fd)>;
  static int System(Step step, int fd);

  // A line is synced at most this long after it is written (plus the time
  // the sync itself takes), and no two data syncs start closer together.
  std::chrono::milliseconds within{1000};
  Call call = System;
};

// A CSV record file of its own. The name is the process's elapsed
// milliseconds plus ".csv" (15234.csv); the file is created exclusively and
// an existing file is never truncated: on a clash, 15234-1.csv, -2, ...
//
// Every line goes to the system in one write and the file never holds a cut
// line: when a write fails or comes up short (a full disk), the file is cut
// back to its last complete line and closed, and no later line is written.
//
// A power cut loses at most about a second of it: a thread of the file's
// own syncs the new file and its directory entry as soon as it is created,
// then the lines, at most RecordSync::within after each is written and at
// the close. Writing a line never waits for a sync. A sync that fails is a
// failed write: the next WriteLine says so (and writes nothing), and so
// does Close.
class RecordFile {
 public:
  // nullptr when no file could be created in directory ("" is the working
  // directory); *error then holds the system's reason.
  static std::unique_ptr<RecordFile> Create(const std::string& directory, std::string* error = nullptr,
                                            RecordSync sync = {});
  // As Create, with the name of elapsedMs instead of the process's clock.
  static std::unique_ptr<RecordFile> CreateFor(const std::string& directory, std::int64_t elapsedMs,
                                               std::string* error = nullptr, RecordSync sync = {});
  // Creates exactly path (UTF-8); nullptr if it exists or cannot be created.
  static std::unique_ptr<RecordFile> CreateAt(const std::string& path, std::string* error = nullptr,
                                              RecordSync sync = {});
  ~RecordFile();  // Close, its outcome unheard
  RecordFile(const RecordFile&) = delete;
  RecordFile& operator=(const RecordFile&) = delete;

  // Writes one line with the local time of when. False, with the system's
  // reason in *error, when it did not go in whole or a sync has failed;
  // the file is then closed.
  bool WriteLine(WallClock::time_point when, double value, std::string* error = nullptr);
  // The last sync of what is not yet synced, then the file is closed. False,
  // with the reason, when any sync of the file failed. Waits for the file's
  // sync thread, which calls the failure handler: never call it holding
  // what the handler takes.
  bool Close(std::string* error = nullptr);
  // Called on the sync thread when a sync fails, so that a recording thread
  // waiting between lines hears of it at once.
  void SetSyncFailureHandler(std::function<void()> handler);
  // True, with the reason, once a sync has failed.
  bool syncFailed(std::string* reason = nullptr) const;

  const std::string& path() const { return m_path; }
  bool open() const { return m_fd >= 0; }
  bool holdsLine() const { return m_complete > 0; }
  // For a record that never began: closes the file and removes it, so no
  // empty record is left behind. Only for a file nothing was written to.
  static void Discard(std::unique_ptr<RecordFile> file);

 private:
  class Syncer;
  RecordFile(int fd, std::string path, std::unique_ptr<Syncer> syncer);
  void Fail();  // cut back to the last complete line and close

  int m_fd;
  std::string m_path;
  std::int64_t m_complete = 0;  // bytes of complete lines
  std::unique_ptr<Syncer> m_syncer;
};

}  // namespace movra
