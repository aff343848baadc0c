// SPDX-License-Identifier: GPL-3.0-or-later
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#ifndef NOMINMAX  // libstdc++ for mingw defines it already
#define NOMINMAX
#endif
#include <windows.h>
#include <dpapi.h>

#include <cerrno>
#include <climits>
#include <cstring>

#include "password_store.h"
#include "small_file.h"
#include "utf8_win32.h"

namespace movra::publish {
namespace {

// DPAPI's blob of a user name and a password, with room to spare.
constexpr std::size_t kMostBytes = 64 * 1024;
const wchar_t kDescription[] = L"Movra MQTT credentials";

// Reads the calling thread's last error code, so it must run before another Windows call can
// replace that code.
std::string LastError() {
  return "error " + std::to_string(static_cast<unsigned long>(GetLastError()));
}

}  // namespace

// Encrypts the credentials text in memory first, so only the DPAPI blob reaches the ".new" file,
// which then replaces path.
bool SavePassword(const std::string& path, const Credentials& credentials, std::string* error) {
  if (credentials.user.find_first_of("\r\n") != std::string::npos ||
      credentials.password.find_first_of("\r\n") != std::string::npos) {
    *error = "a user name or password with a line end cannot be kept";
    return false;
  }
  std::string text = CredentialsText(credentials);
  DATA_BLOB in{static_cast<DWORD>(text.size()), reinterpret_cast<BYTE*>(text.data())};
  DATA_BLOB out{};
  const bool protectedOk =
      CryptProtectData(&in, kDescription, nullptr, nullptr, nullptr, CRYPTPROTECT_UI_FORBIDDEN, &out);
  // Wiped before the result is looked at, so success and failure both drop this plain text.
  SecureZeroMemory(text.data(), text.size());
  if (!protectedOk) {
    *error = "cannot protect the password: " + LastError();
    return false;
  }
  const auto wide = WideFromUtf8(path);
  const auto wideFresh = WideFromUtf8(path + ".new");
  bool ok = wide && wideFresh;
  int fd = -1;
  if (ok) fd = _wopen(wideFresh->c_str(), _O_WRONLY | _O_CREAT | _O_TRUNC | _O_BINARY, _S_IREAD | _S_IWRITE);
  // A name that did not convert leaves fd at -1, so this one test covers both that and a failed
  // open.
  ok = fd >= 0;
  if (ok) ok = _write(fd, out.pbData, out.cbData) == static_cast<int>(out.cbData) && _commit(fd) == 0;
  const int why = errno;
  // Closed before the move: the C runtime opens the file without delete sharing, and Windows would
  // refuse to rename it while open.
  if (fd >= 0) _close(fd);
  LocalFree(out.pbData);
  // From here ok tells which error to report: still true means the move failed (GetLastError),
  // false means an earlier step did (errno in why).
  if (ok && MoveFileExW(wideFresh->c_str(), wide->c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
    return true;
  *error = !wide || !wideFresh ? "the name is no UTF-8" : ok ? LastError() : std::strerror(why);
  if (wideFresh) _wunlink(wideFresh->c_str());
  return false;
}

bool LoadPassword(const std::string& path, Credentials* credentials, std::string* error) {
  SmallFile file = ReadSmallFile(path, kMostBytes);
  if (file.status != SmallFileStatus::Read) {
    *error = SmallFileReason(file);
    return false;
  }
  DATA_BLOB in{static_cast<DWORD>(file.content.size()), reinterpret_cast<BYTE*>(file.content.data())};
  DATA_BLOB out{};
  if (!CryptUnprotectData(&in, nullptr, nullptr, nullptr, nullptr, CRYPTPROTECT_UI_FORBIDDEN, &out)) {
    *error = "cannot read the protected password (another user's, or another machine's): " + LastError();
    return false;
  }
  std::string text(reinterpret_cast<const char*>(out.pbData), out.cbData);
  // LocalFree does not clear memory, so DPAPI's plain text is overwritten first, once text has its
  // copy.
  SecureZeroMemory(out.pbData, out.cbData);
  LocalFree(out.pbData);
  // The result is held so that text can be wiped whether or not it parsed.
  const bool ok = ParseCredentials(text, credentials, error);
  SecureZeroMemory(text.data(), text.size());
  return ok;
}

}  // namespace movra::publish
