// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <ctime>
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

// A CSV record file of its own. The name is the process's elapsed
// milliseconds plus ".csv" (15234.csv); the file is created exclusively and
// an existing file is never truncated: on a clash, 15234-1.csv, -2, ...
//
// Every line goes to the system in one write and the file never holds a cut
// line: when a write fails or comes up short (a full disk), the file is cut
// back to its last complete line and closed, and no later line is written.
class RecordFile {
 public:
  // nullptr when no file could be created in directory ("" is the working
  // directory); *error then holds the system's reason.
  static std::unique_ptr<RecordFile> Create(const std::string& directory, std::string* error = nullptr);
  // Creates exactly path (UTF-8); nullptr if it exists or cannot be created.
  static std::unique_ptr<RecordFile> CreateAt(const std::string& path, std::string* error = nullptr);
  ~RecordFile();
  RecordFile(const RecordFile&) = delete;
  RecordFile& operator=(const RecordFile&) = delete;

  // Writes one line with the local time of when. False, with the system's
  // reason in *error, when it did not go in whole; the file is then closed.
  bool WriteLine(WallClock::time_point when, double value, std::string* error = nullptr);
  const std::string& path() const { return m_path; }
  bool open() const { return m_fd >= 0; }
  bool holdsLine() const { return m_complete > 0; }
  // For a record that never began: closes the file and removes it, so no
  // empty record is left behind. Only for a file nothing was written to.
  static void Discard(std::unique_ptr<RecordFile> file);

 private:
  RecordFile(int fd, std::string path) : m_fd(fd), m_path(std::move(path)) {}
  void Fail();  // cut back to the last complete line and close

  int m_fd;
  std::string m_path;
  std::int64_t m_complete = 0;  // bytes of complete lines
};

}  // namespace movra
