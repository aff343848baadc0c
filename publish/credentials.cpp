// SPDX-License-Identifier: GPL-3.0-or-later
#include "credentials.h"

#include <cstdio>
#include <cstdlib>
#include <sstream>

#include "small_file.h"

namespace movra::publish {
namespace {

// A user name and a password, with room to spare.
constexpr std::size_t kMostBytes = 64 * 1024;

}  // namespace

bool CredentialsFromEnvironment(Credentials* credentials, std::string* error) {
  const char* user = std::getenv(kUserVariable);
  const char* password = std::getenv(kPasswordVariable);
  // An empty user name counts as none, but a password that is set and empty still counts as set.
  // With neither variable set both strings end up empty, and that is success.
  if (password && (!user || !*user)) {
    *error = std::string(kPasswordVariable) + " is set but " + kUserVariable + " is not";
    return false;
  }
  credentials->user = user ? user : "";
  credentials->password = password ? password : "";
  return true;
}

bool ParseCredentials(const std::string& text, Credentials* credentials, std::string* error) {
  // Filled apart from the caller's credentials, which stay untouched when a line is wrong.
  Credentials read;
  bool haveUser = false;
  std::istringstream in(text);
  std::string line;
  int number = 0;
  while (std::getline(in, line)) {
    // Counted before blank and comment lines are skipped, so the number matches what an editor
    // shows.
    ++number;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty() || line.front() == '#') continue;
    // The first '=' divides the line: "password=a=b" gives "a=b". Without one, substr returns the
    // whole line, so a bare "user" would pass as a key but for the npos test. The error names the
    // line's number, never its text, which may hold the password.
    const auto equals = line.find('=');
    const std::string key = line.substr(0, equals);
    if (equals == std::string::npos || (key != "user" && key != "password")) {
      *error = "line " + std::to_string(number) + " is neither user=NAME nor password=SECRET";
      return false;
    }
    // The value is taken as it stands: a password may begin or end with a space.
    (key == "user" ? read.user : read.password) = line.substr(equals + 1);
    haveUser = haveUser || key == "user";
  }
  // The last user line counts, so "user=" after "user=a" is refused here. A missing password is
  // accepted and stays empty.
  if (!haveUser || read.user.empty()) {
    *error = "has no user=NAME line";
    return false;
  }
  *credentials = std::move(read);
  return true;
}

std::string CredentialsText(const Credentials& credentials) {
  return "user=" + credentials.user + "\npassword=" + credentials.password + "\n";
}

bool LoadCredentialsFile(const std::string& path, Credentials* credentials, std::string* error) {
  auto fail = [&](std::string message) {
    *error = "credentials file " + path + ": " + std::move(message);
    return false;
  };
  const SmallFile file = ReadSmallFile(path, kMostBytes);
  if (file.status != SmallFileStatus::Read) return fail(SmallFileReason(file));
#ifndef _WIN32
  // The mode of the file that was read, not of whatever the name means now.
  if (file.mode & 077) {
    // Mode 0640 & 077 leaves 040 and is refused as "640"; 0600 leaves 0 and passes.
    char mode[8];
    std::snprintf(mode, sizeof mode, "%03o", file.mode & 0777);
    return fail(std::string("open to other users (mode ") + mode + "); chmod 600 it");
  }
#endif
  std::string why;
  if (!ParseCredentials(file.content, credentials, &why)) return fail(why);
  return true;
}


}  // namespace movra::publish
