// SPDX-License-Identifier: GPL-3.0-or-later
#include "whole_file.h"

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <random>

#include "whole_file_platform.h"

namespace movra::gauge {
namespace {

bool Fail(std::string* error, const std::string& reason) {
  if (error) *error = reason;
  return false;
}

// The folder a file's entry is in: "" and bare names are the working one.
std::string FolderOf(const std::string& path) {
  const std::size_t slash = path.find_last_of("/\\");
  if (slash == std::string::npos) return ".";
  return slash == 0 ? path.substr(0, 1) : path.substr(0, slash);
}

// 64 random bits as 16 hex digits: a name beside the file that no one can
// make beforehand (anyone who may write the folder could make every name
// of a counted series).
std::string RandomPart() {
  static constexpr char kHex[] = "0123456789abcdef";
  std::random_device random;
  const std::uint64_t bits = (static_cast<std::uint64_t>(random()) << 32) ^ random();
  std::string text(16, '0');
  for (int i = 0; i < 16; ++i) text[static_cast<std::size_t>(i)] = kHex[(bits >> (4 * i)) & 0xF];
  return text;
}

}  // namespace

int SyncFolder(const std::string& folder) { return platform::SyncFolder(folder); }

bool WriteWholeFile(const std::string& path, std::string_view content, std::string* error,
                    const FolderSync& syncFolder) {
  const auto target = platform::NativePath(path);
  if (!target) return Fail(error, std::strerror(errno));
  platform::NativeName temporary;
  int fd = -1;
  // A name another has taken (a save that died, or one made to block this
  // one) is not ours: another random one, as mkstemp tries again.
  for (int clash = 0; clash < 100 && fd < 0; ++clash) {
    const auto name = platform::NativePath(path + "." + RandomPart() + ".tmp");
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
  // Until the folder is on the disk, a power cut may take the new name
  // back: the save is done when it is.
  if (const int why = syncFolder ? syncFolder(FolderOf(path)) : 0) return Fail(error, std::strerror(why));
  return true;
}

}  // namespace movra::gauge
