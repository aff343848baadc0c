// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The CPU of a Linux process as a wine program reads it: wine's programs
// and its wineserver are Linux processes, their /proc on Z:.
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>

namespace movra::bench {

// Fields of /proc/PID/stat after the command's name in parentheses:
// utime is field 14, stime 15 (clock ticks).
struct ProcStat {
  std::string name;
  long long ticks = 0;  // user + system
};

inline constexpr double kTicksPerSecond = 100;  // USER_HZ on Linux

inline std::optional<ProcStat> ReadStat(const std::wstring& pid) {
  std::ifstream in(std::filesystem::path(L"Z:\\proc\\" + pid + L"\\stat"));
  std::string line;
  if (!std::getline(in, line)) return std::nullopt;
  const auto open = line.find('('), close = line.rfind(')');
  if (open == std::string::npos || close == std::string::npos) return std::nullopt;
  ProcStat stat;
  stat.name = line.substr(open + 1, close - open - 1);
  std::istringstream rest(line.substr(close + 2));
  std::string field;
  long long utime = 0, stime = 0;
  for (int n = 3; n <= 15 && rest >> field; ++n) {
    if (n == 14) utime = std::atoll(field.c_str());
    if (n == 15) stime = std::atoll(field.c_str());
  }
  stat.ticks = utime + stime;
  return stat;
}

// Ticks so far, 0 for no pid or one that is gone.
inline long long Ticks(const std::wstring& pid) {
  const auto stat = pid.empty() ? std::nullopt : ReadStat(pid);
  return stat ? stat->ticks : 0;
}

}  // namespace movra::bench
