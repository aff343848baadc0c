// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace movra::gauge {

// How the folder that holds a saved file is synced once the file has taken
// its name: 0, or the errno of the failure. The system's (SyncFolder), or a
// test's.
using FolderSync = std::function<int(const std::string& folder)>;
// fsync of the folder on POSIX; 0 where there is nothing to sync (a folder
// that may not be opened for reading, a file system that cannot sync one,
// and Windows, where the rename itself is written through).
int SyncFolder(const std::string& folder);

// Puts content into the file at path (UTF-8), in place of what it held, so
// that the file never holds a cut line: the content goes into a new file
// beside it, under a name no one else can take (made exclusively, with a
// random part, as mkstemp makes one), is flushed to the disk, only then
// takes the file's name, and the folder is synced, so that the new name
// outlives a power cut. False, with the system's reason in *error, when any
// step fails (a full disk, no right to write there, a folder that is not
// there): the file at path is then as it was, and nothing is left beside
// it; only when the folder's sync fails does the file already hold the new
// content (which a power cut may yet undo). Asking before replacing a file
// is the front end's business (its save dialog).
bool WriteWholeFile(const std::string& path, std::string_view content, std::string* error = nullptr,
                    const FolderSync& syncFolder = SyncFolder);

}  // namespace movra::gauge
