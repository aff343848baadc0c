// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>

namespace movra::publish {

// The broker's user name and password. They never come from the command
// line, where any user's ps shows them.
struct Credentials {
  std::string user;  // empty: connect without a user name
  std::string password;
};

inline constexpr const char* kUserVariable = "MOVRA_MQTT_USER";
inline constexpr const char* kPasswordVariable = "MOVRA_MQTT_PASSWORD";

// From MOVRA_MQTT_USER and MOVRA_MQTT_PASSWORD (either may be unset; a
// password without a user name is an error).
bool CredentialsFromEnvironment(Credentials* credentials, std::string* error);

// From a file of "user=NAME" and "password=SECRET" lines ('#' starts a
// comment line; CR LF line ends are taken). Only a regular file is read
// (small_file.h), by its wide name on Windows. On POSIX the file must not be
// open to the group or others (mode 600 or 400), else it is refused.
bool LoadCredentialsFile(const std::string& path, Credentials* credentials, std::string* error);

// The lines of such a file, parsed: false with what is wrong ("line 2 is
// neither ...", "has no user=NAME line").
bool ParseCredentials(const std::string& text, Credentials* credentials, std::string* error);
// Its lines for credentials (neither may hold a line end).
std::string CredentialsText(const Credentials& credentials);

}  // namespace movra::publish
