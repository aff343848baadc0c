// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstddef>
#include <string>

namespace movra {

// How the read of a small file ended.
enum class SmallFileStatus {
  Read,        // content is the whole file
  TooLarge,    // more than the limit: content is its first limit bytes
  Missing,     // no such file (ENOENT; on Windows also no such folder)
  NotRegular,  // a FIFO, a device, a folder, a pipe: opened, never read
  Failed,      // the system refused the open or a read: systemError says why
};

// A small file of the operator's, read whole: the calibration file, a
// credentials or CA file, a journal. Only a regular file is read, and its
// open never waits: a FIFO without a writer would hold the open, or the
// read, for ever, and a device might never end. The name is UTF-8; Windows
// opens it by its wide name, so any name works, not only the ANSI code
// page's.
struct SmallFile {
  SmallFileStatus status = SmallFileStatus::Failed;
  // The errno of Failed (a Windows error as the nearest errno: EACCES for a
  // file another holds, EINVAL for a name that is no UTF-8).
  int systemError = 0;
  std::string content;
  // POSIX permission bits (0600); Windows has none to give: 0.
  unsigned mode = 0;
  std::size_t limit = 0;  // the limit it was read with
};

// Reads at most limit + 1 bytes of the file at path: enough to tell that
// it holds more than limit.
SmallFile ReadSmallFile(const std::string& path, std::size_t limit);

// Why the file was not read, for a message: the system's words ("No such
// file or directory", "Permission denied"), "not a regular file" or
// "larger than N bytes"; empty when it was read.
std::string SmallFileReason(const SmallFile& file);

}  // namespace movra
