// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <cstdio>
#include <ctime>
#include <memory>
#include <string>

namespace movra {

// Milliseconds since the process started, on the monotonic clock.
std::int64_t ProcessElapsedMs();

// One record line: "2024/3/5 9:7:2,12.345000" and CR LF, the line end the
// records have always had, on every platform.
std::string FormatRecordLine(const std::tm& local, float value);

// A CSV record file of its own. The name is the process's elapsed
// milliseconds plus ".csv" (15234.csv); the file is created exclusively and
// an existing file is never truncated: on a clash, 15234-1.csv, -2, ...
class RecordFile {
 public:
  // nullptr when no file could be created in directory ("" is the working
  // directory).
  static std::unique_ptr<RecordFile> Create(const std::string& directory);
  // Creates exactly path; nullptr if it exists or cannot be created.
  static std::unique_ptr<RecordFile> CreateAt(const std::string& path);
  ~RecordFile();
  RecordFile(const RecordFile&) = delete;
  RecordFile& operator=(const RecordFile&) = delete;

  // Writes one line with the local time of now and flushes it.
  bool WriteLine(std::time_t now, float value);
  const std::string& path() const { return m_path; }

 private:
  RecordFile(std::FILE* file, std::string path) : m_file(file), m_path(std::move(path)) {}
  std::FILE* m_file;
  std::string m_path;
};

}  // namespace movra
