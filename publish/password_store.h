// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>

#include "credentials.h"

namespace movra::publish {

// The window's broker user name and password, kept between runs for this
// user alone, never in the clear where anyone else may read them: on POSIX
// a credentials file of mode 600 of its own (user= and password= lines,
// as movra-cli's --mqtt-credentials reads it); on Windows a file that holds
// them only as DPAPI protected them for this user (CryptProtectData).
// Written whole in place of what was there (a file beside it, synced, then
// renamed), so that a crash leaves the old or the new. Errors are the
// system's words.

// False with why; a user name or password with a line end cannot be kept.
bool SavePassword(const std::string& path, const Credentials& credentials, std::string* error);
bool LoadPassword(const std::string& path, Credentials* credentials, std::string* error);

}  // namespace movra::publish
