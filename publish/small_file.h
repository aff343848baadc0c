// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstddef>
#include <string>

namespace movra::publish {

// A small file of the operator's, read whole: a credentials file, a CA
// file. Only a regular file is read: a FIFO would block the open and a
// device might never end. The name is UTF-8; Windows opens it by its wide
// name, so any name works, not only the ANSI code page's.
struct SmallFile {
  std::string content;
  // POSIX permission bits (0600); Windows has none to give: 0.
  unsigned mode = 0;
};

// False with the reason (the system's words, "not a regular file", or
// "larger than N bytes").
bool ReadSmallFile(const std::string& path, std::size_t limit, SmallFile* file, std::string* error);

}  // namespace movra::publish
