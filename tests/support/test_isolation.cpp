// SPDX-License-Identifier: GPL-3.0-or-later
#include "test_isolation.h"

#include <gtest/gtest.h>

#ifndef _WIN32
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <set>
#include <string>
#endif

namespace movra::test {

#ifdef _WIN32
// Windows has no UUCP locks, and its tests clean up through their fixtures.
void IsolateEachTest() {}
#else
namespace {

class Isolation final : public testing::EmptyTestEventListener {
 public:
  // Fixed for the whole process: the environment is set while no test
  // thread runs, and never again.
  Isolation()
      : m_temp(testing::TempDir()),
        m_pid(std::to_string(::getpid())),
        m_locks(m_temp + "movra-locks-" + m_pid),
        m_data(m_temp + "movra-data-" + m_pid) {
    ::setenv("MOVRA_LOCK_DIR", m_locks.c_str(), 1);
    ::setenv("XDG_DATA_HOME", m_data.c_str(), 1);
  }

  void OnTestStart(const testing::TestInfo&) override {
    std::error_code ignored;
    std::filesystem::remove_all(m_locks, ignored);
    std::filesystem::create_directory(m_locks, ignored);
    std::filesystem::remove_all(m_data, ignored);
    m_before = Ours();
  }

  // Runs before the result is printed, so a failure here is the test's.
  void OnTestEnd(const testing::TestInfo&) override {
    std::error_code ignored;
    std::filesystem::remove_all(m_locks, ignored);
    std::filesystem::remove_all(m_data, ignored);
    for (const std::string& name : Ours())
      if (!m_before.contains(name)) ADD_FAILURE() << "the test left " << m_temp << name << " behind";
  }

 private:
  // Names in the temporary folder with our process ID as a part of their
  // own: "-4242" followed by nothing, '-' or '.'.
  std::set<std::string> Ours() const {
    std::set<std::string> names;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(m_temp, error)) {
      const std::string name = entry.path().filename().string();
      for (std::size_t at = name.find('-' + m_pid); at != std::string::npos; at = name.find('-' + m_pid, at + 1)) {
        const std::size_t after = at + 1 + m_pid.size();
        if (after == name.size() || name[after] == '-' || name[after] == '.') {
          names.insert(name);
          break;
        }
      }
    }
    return names;
  }

  std::string m_temp;
  std::string m_pid;
  std::string m_locks;
  std::string m_data;
  std::set<std::string> m_before;
};

}  // namespace

void IsolateEachTest() { testing::UnitTest::GetInstance()->listeners().Append(new Isolation); }
#endif

}  // namespace movra::test
