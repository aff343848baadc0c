// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>
#include <string_view>

namespace movra::gauge {

// Puts content into the file at path (UTF-8), in place of what it held, so
// that the file never holds a cut line: the content goes into a new file
// beside it (path + ".tmp", or ".tmp1" and on when that exists), is flushed
// to the disk, and only then takes the file's name. False, with the
// system's reason in *error, when any step fails (a full disk, no right to
// write there, a folder that is not there): the file at path is then as it
// was, and nothing is left beside it. Asking before replacing a file is the
// front end's business (its save dialog).
bool WriteWholeFile(const std::string& path, std::string_view content, std::string* error = nullptr);

}  // namespace movra::gauge
