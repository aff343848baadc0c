// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstddef>
#include <string>

// What the outbox's journal needs of each platform: a file it appends to
// and syncs, a lock that one process at a time holds, a folder made for it,
// and a file that takes another's name in one step. Names are UTF-8;
// Windows opens them by their wide names. Failures return the system's
// words in *error.
namespace movra::publish::journal_file {

// The user's own folder for the journals: $XDG_DATA_HOME/Movra/outbox
// (~/.local/share/Movra/outbox) on POSIX, %LOCALAPPDATA%\Movra\outbox on
// Windows; empty when the system names none.
std::string UserFolder();

// An open file's descriptor (the C runtime's on Windows), or -1.
struct File {
  int fd = -1;
};

// The folder and its parents, as the user's alone (0700 on POSIX).
bool MakeFolders(const std::string& path, std::string* error);
// Opens path for appending, creating it (0600 on POSIX) when it is not there.
bool OpenAppend(const std::string& path, File* file, std::string* error);
// Creates path, in place of a file of that name.
bool CreateEmpty(const std::string& path, File* file, std::string* error);
// All of data, or false with why.
bool WriteAll(File file, const char* data, std::size_t size, std::string* error);
// The file's data on the disk (fdatasync; FlushFileBuffers).
bool SyncData(File file, std::string* error);
void Close(File* file);
// from takes to's name in one step (both closed); then the name itself is
// synced (the folder's entry on POSIX).
bool Replace(const std::string& from, const std::string& to, std::string* error);
bool Remove(const std::string& path);

// Held by one process at a time: a second Take fails with "in use by
// another program" while the first lives (the system lets go of it when
// the process ends, however it ends).
class Lock {
 public:
  Lock() = default;
  ~Lock();
  Lock(const Lock&) = delete;
  Lock& operator=(const Lock&) = delete;
  bool Take(const std::string& path, std::string* error);

 private:
  std::string m_path;
  long long m_handle = -1;  // a descriptor on POSIX, a HANDLE on Windows
};

}  // namespace movra::publish::journal_file
