// SPDX-License-Identifier: GPL-3.0-or-later
#include "whole_file.h"

#include <cerrno>
#include <cstring>

#include "whole_file_platform.h"

namespace movra::gauge {
namespace {

bool Fail(std::string* error, const std::string& reason) {
  if (error) *error = reason;
  return false;
}

}  // namespace

bool WriteWholeFile(const std::string& path, std::string_view content, std::string* error) {
  const auto target = platform::NativePath(path);
  if (!target) return Fail(error, std::strerror(errno));
  platform::NativeName temporary;
  int fd = -1;
  // A ".tmp" left by a program that died while saving is not ours to take.
  for (int clash = 0; clash < 100 && fd < 0; ++clash) {
    const auto name = platform::NativePath(path + ".tmp" + (clash ? std::to_string(clash) : std::string()));
    if (!name) return Fail(error, std::strerror(errno));
    temporary = *name;
    fd = platform::CreateNew(temporary);
    if (fd < 0 && errno != EEXIST) return Fail(error, std::strerror(errno));
  }
  if (fd < 0) return Fail(error, std::strerror(EEXIST));

  std::size_t written = 0;
  while (written < content.size()) {
    const long long n = platform::WriteSome(fd, content.data() + written, content.size() - written);
    if (n > 0) {
      written += static_cast<std::size_t>(n);
      continue;
    }
    // A short write is followed by the one that says why (ENOSPC, EFBIG);
    // a write of 0 bytes says nothing.
    const int why = n == 0 ? ENOSPC : errno;
    platform::Close(fd);
    platform::Remove(temporary);
    return Fail(error, std::strerror(why));
  }
  if (!platform::SyncAndClose(fd)) {
    const int why = errno;
    platform::Remove(temporary);
    return Fail(error, std::strerror(why));
  }
  // The one step that changes the file: a rename within its folder, which
  // replaces it whole (MoveFileEx's replace on Windows).
  if (!platform::Replace(temporary, *target)) {
    const int why = errno;
    platform::Remove(temporary);
    return Fail(error, std::strerror(why));
  }
  return true;
}

}  // namespace movra::gauge
