// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <algorithm>
#include <string>
#include <vector>

namespace movra::test {

// movra-cli's arguments with a short --settle after a command that opens
// the port, unless they name one: movra-sim on a pty has no line to settle,
// and the window's 2 s after each open would be most of a test's time.
inline std::vector<std::string> ShortSettle(std::vector<std::string> args) {
  static const char* const kOpening[] = {"read", "record", "zero", "set-address", "set-baud", "set-parity"};
  if (args.empty() || std::find(args.begin(), args.end(), "--settle") != args.end() ||
      std::none_of(std::begin(kOpening), std::end(kOpening), [&](const char* c) { return args.front() == c; }))
    return args;
  args.insert(args.begin() + 1, {"--settle", "20"});
  return args;
}

}  // namespace movra::test
