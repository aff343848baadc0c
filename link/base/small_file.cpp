// SPDX-License-Identifier: GPL-3.0-or-later
#include "small_file.h"

#include <cerrno>
#include <cstring>

#include "small_file_platform.h"

namespace movra {

SmallFile ReadSmallFile(const std::string& path, std::size_t limit) {
  SmallFile file;
  // Set before the read, since ReadUpToLimit sizes its reads by it; SmallFileReason later quotes
  // the same number.
  file.limit = limit;
  ReadSmallFileInto(path, &file);
  return file;
}

std::string SmallFileReason(const SmallFile& file) {
  switch (file.status) {
    case SmallFileStatus::Read: return {};
    case SmallFileStatus::TooLarge: return "larger than " + std::to_string(file.limit) + " bytes";
    case SmallFileStatus::Missing: return std::strerror(ENOENT);
    case SmallFileStatus::NotRegular: return "not a regular file";
    case SmallFileStatus::Failed: break;
  }
  // Only Failed leaves the switch by break, so systemError here is the errno stored when the open
  // or read failed.
  return std::strerror(file.systemError);
}

}  // namespace movra
