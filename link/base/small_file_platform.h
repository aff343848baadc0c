// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The platform's half of the small-file reader: each platform file opens,
// checks and reads; what a status means and the limit are shared.

#include <cerrno>
#include <cstddef>
#include <string>

#include "small_file.h"

namespace movra {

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

// Opens path, reads it into *file if it is a regular file, and sets the
// status (systemError for Failed).
void ReadSmallFileInto(const std::string& path, SmallFile* file);

}  // namespace movra
