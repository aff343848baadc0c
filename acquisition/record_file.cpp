// SPDX-License-Identifier: GPL-3.0-or-later
#include "record_file.h"

#include <cerrno>
#include <chrono>

namespace movra {
namespace {

// Taken while the program loads, before main: the process's start.
const auto kProcessStart = std::chrono::steady_clock::now();

}  // namespace

std::int64_t ProcessElapsedMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - kProcessStart)
      .count();
}

std::string FormatRecordLine(const std::tm& local, float value) {
  char line[96];
  const int n = std::snprintf(line, sizeof line, "%d/%d/%d %d:%d:%d,%f\r\n", local.tm_year + 1900,
                              local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec,
                              static_cast<double>(value));
  // "%f" of the largest float is 46 characters: the line always fits.
  return std::string(line, n > 0 ? static_cast<std::size_t>(n) : 0);
}

std::unique_ptr<RecordFile> RecordFile::CreateAt(const std::string& path) {
  // "x": fail instead of truncating a file that exists; binary, because the
  // line ends are written as they are.
  std::FILE* file = std::fopen(path.c_str(), "wbx");
  if (!file) return nullptr;
  return std::unique_ptr<RecordFile>(new RecordFile(file, path));
}

std::unique_ptr<RecordFile> RecordFile::Create(const std::string& directory) {
  const std::string prefix =
      (directory.empty() || directory.back() == '/' ? directory : directory + "/") + std::to_string(ProcessElapsedMs());
  for (int clash = 0; clash < 1000; ++clash) {
    const std::string path = clash == 0 ? prefix + ".csv" : prefix + "-" + std::to_string(clash) + ".csv";
    if (auto file = CreateAt(path)) return file;
    if (errno != EEXIST) return nullptr;
  }
  return nullptr;
}

RecordFile::~RecordFile() { std::fclose(m_file); }

bool RecordFile::WriteLine(std::time_t now, float value) {
  std::tm local{};
  if (!localtime_r(&now, &local)) return false;
  const std::string line = FormatRecordLine(local, value);
  return std::fwrite(line.data(), 1, line.size(), m_file) == line.size() && std::fflush(m_file) == 0;
}

}  // namespace movra
