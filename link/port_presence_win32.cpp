// SPDX-License-Identifier: GPL-3.0-or-later
// No min and max macros over std::min and std::max.
#define NOMINMAX
#include <windows.h>

#include <algorithm>

#include "port_presence.h"
#include "utf8_win32.h"

namespace movra {
namespace {

constexpr const char* kDevicePrefix = "\\\\.\\";

// Windows' names of devices ignore case: com3 opens COM3.
bool SameName(const std::string& a, const std::string& b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
           return lower(x) == lower(y);
         });
}

// The data of every value under HARDWARE\DEVICEMAP\SERIALCOMM: one per port
// the drivers have now ("\Device\Serial0" = "COM1"). The key is rebuilt at
// each boot and follows plugged and pulled USB adapters.
std::vector<std::string> ListedNames() {
  std::vector<std::string> names;
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"HARDWARE\\DEVICEMAP\\SERIALCOMM", 0, KEY_QUERY_VALUE, &key) !=
      ERROR_SUCCESS)
    return names;
  // Value names are drivers' device names; the registry allows 16383
  // characters.
  std::vector<wchar_t> valueName(16384);
  for (DWORD index = 0;; ++index) {
    DWORD valueNameSize = static_cast<DWORD>(valueName.size());
    wchar_t data[64];
    DWORD dataSize = sizeof data;  // bytes
    DWORD type = 0;
    const LONG rc = RegEnumValueW(key, index, valueName.data(), &valueNameSize, nullptr, &type,
                                  reinterpret_cast<BYTE*>(data), &dataSize);
    if (rc == ERROR_NO_MORE_ITEMS) break;
    // A value too long for the buffer is too long for a port name as well.
    if (rc != ERROR_SUCCESS || type != REG_SZ) continue;
    int length = static_cast<int>(dataSize / sizeof(wchar_t));
    while (length > 0 && data[length - 1] == L'\0') --length;
    if (length == 0 || std::find(data, data + length, L'\0') != data + length) continue;
    names.push_back(Utf8FromWide(std::wstring_view(data, static_cast<std::size_t>(length))));
  }
  RegCloseKey(key);
  return names;
}

// The port's own name: without the device prefix, and without the one
// trailing colon of the DOS device form that Windows tools print (COM9:).
std::string BareName(const std::string& name) {
  std::string bare = name.rfind(kDevicePrefix, 0) == 0 ? name.substr(4) : name;
  if (bare.size() > 1 && bare.back() == ':') bare.pop_back();
  return bare;
}

}  // namespace

std::string DevicePath(const std::string& name) {
  // \\.\COM9 opens COM9 and COM10 alike; \\.\COM9: names no device.
  return kDevicePrefix + BareName(name);
}

bool PortPresent(const std::string& name) {
  const std::string bare = BareName(name);
  if (bare.empty()) return false;
  const std::vector<std::string> listed = ListedNames();
  return std::any_of(listed.begin(), listed.end(), [&](const std::string& n) { return SameName(n, bare); });
}

bool PortBack(const std::string& name, bool openedBefore) {
  if (PortPresent(name)) return true;
  if (!openedBefore || BareName(name).empty()) return false;
  // Opened and closed again at once, as the reopen will open it: a port
  // that another program holds now is not back for us yet.
  const HANDLE port = CreateFileW(WideFromUtf8(DevicePath(name)).value_or(std::wstring()).c_str(),
                                  GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  if (port == INVALID_HANDLE_VALUE) return false;
  CloseHandle(port);
  return true;
}

bool ListSystemPorts(std::vector<std::string>* names, std::string*) {
  // Windows leaves the key out while there is no port at all: no error.
  *names = SortedPortNames(ListedNames());
  return true;
}

}  // namespace movra
