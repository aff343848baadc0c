// SPDX-License-Identifier: GPL-3.0-or-later
#include "credentials.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>

namespace movra::publish {

bool CredentialsFromEnvironment(Credentials* credentials, std::string* error) {
  const char* user = std::getenv(kUserVariable);
  const char* password = std::getenv(kPasswordVariable);
  if (password && (!user || !*user)) {
    *error = std::string(kPasswordVariable) + " is set but " + kUserVariable + " is not";
    return false;
  }
  credentials->user = user ? user : "";
  credentials->password = password ? password : "";
  return true;
}

bool LoadCredentialsFile(const std::string& path, Credentials* credentials, std::string* error) {
  auto fail = [&](std::string message) {
    *error = "credentials file " + path + ": " + std::move(message);
    return false;
  };
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return fail(std::strerror(errno));
  if (!S_ISREG(st.st_mode)) return fail("not a regular file");
#ifndef _WIN32
  if (st.st_mode & (S_IRWXG | S_IRWXO)) {
    char mode[8];
    std::snprintf(mode, sizeof mode, "%03o", static_cast<unsigned>(st.st_mode & 0777));
    return fail(std::string("open to other users (mode ") + mode + "); chmod 600 it");
  }
#endif
  std::ifstream in(path, std::ios::binary);
  if (!in) return fail(std::strerror(errno));

  Credentials read;
  bool haveUser = false;
  std::string line;
  int number = 0;
  while (std::getline(in, line)) {
    ++number;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty() || line.front() == '#') continue;
    const auto equals = line.find('=');
    const std::string key = line.substr(0, equals);
    if (equals == std::string::npos || (key != "user" && key != "password"))
      return fail("line " + std::to_string(number) + " is neither user=NAME nor password=SECRET");
    // The value is taken as it stands: a password may begin or end with a space.
    (key == "user" ? read.user : read.password) = line.substr(equals + 1);
    haveUser = haveUser || key == "user";
  }
  if (in.bad()) return fail(std::strerror(errno));
  if (!haveUser || read.user.empty()) return fail("has no user=NAME line");
  *credentials = std::move(read);
  return true;
}

}  // namespace movra::publish
