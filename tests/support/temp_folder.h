// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A folder of the test's own under /tmp, removed with all it holds when its
// scope ends, also when an assertion ends the test early. The name is
// short: a port name inside it must fit in 23 bytes.
#include <stdlib.h>

#include <filesystem>
#include <string>
#include <system_error>

namespace movra::test {

class TempFolder {
 public:
  TempFolder() {
    char name[] = "/tmp/mvXXXXXX";
    if (::mkdtemp(name)) m_path = name;
  }
  ~TempFolder() {
    std::error_code ignored;
    if (!m_path.empty()) std::filesystem::remove_all(m_path, ignored);
  }
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;

  bool made() const { return !m_path.empty(); }
  const std::string& path() const { return m_path; }

 private:
  std::string m_path;
};

}  // namespace movra::test
