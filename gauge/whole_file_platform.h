// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstddef>
#include <optional>
#include <string>

// What WriteWholeFile needs of each platform: a file descriptor of the C
// runtime for a name of the file system's own. Failures set errno.
namespace movra::gauge::platform {

// A name as the file system's own calls take it: UTF-16 on Windows.
#ifdef _WIN32
using NativeName = std::wstring;
#else
using NativeName = std::string;
#endif

// The file system's name for a UTF-8 path: nullopt (errno EINVAL) when it
// has none, as for text that is no UTF-8 on Windows.
std::optional<NativeName> NativePath(const std::string& utf8);
// A new file, created exclusively (errno EEXIST when the name is taken);
// -1 on failure.
int CreateNew(const NativeName& path);
// Bytes written, or -1.
long long WriteSome(int fd, const char* data, std::size_t size);
// To the disk, then closed; false if either failed (the fd is closed anyway).
bool SyncAndClose(int fd);
void Close(int fd);
void Remove(const NativeName& path);
// from takes to's name, in place of the file there, in one step, written
// through to the disk where the system offers it (Windows); false (errno
// set) on failure.
bool Replace(const NativeName& from, const NativeName& to);
// The folder's entries to the disk: 0 or an errno.
int SyncFolder(const std::string& utf8Folder);

}  // namespace movra::gauge::platform
