// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <string>

// movra-sim in a process of its own, so the benchmark's CPU figures are the
// program's alone.
class SimProcess {
 public:
  // Blocks until the child prints its first line, taken as the port, or its output ends; after a
  // failed pipe, fork or exec the port stays empty.
  explicit SimProcess(const std::string& arguments) {
    int out[2];
    if (::pipe(out) != 0) return;
    m_pid = ::fork();
    if (m_pid == 0) {
      ::dup2(out[1], STDOUT_FILENO);
      ::close(out[0]);
      ::close(out[1]);
      // The shell splits the arguments into words, then exec puts the program in its place, so
      // m_pid is the process that SIGTERM must reach.
      const std::string command = std::string(MOVRA_SIM_PATH) + " " + arguments + " 2>/dev/null";
      ::execl("/bin/sh", "sh", "-c", ("exec " + command).c_str(), static_cast<char*>(nullptr));
      ::_exit(127);
    }
    ::close(out[1]);
    std::FILE* in = ::fdopen(out[0], "r");
    char line[256] = {};
    if (in && std::fgets(line, sizeof line, in)) {
      m_port = line;
      while (!m_port.empty() && (m_port.back() == '\n' || m_port.back() == '\r')) m_port.pop_back();
    }
    if (in) std::fclose(in);
  }
  ~SimProcess() {
    // After a failed pipe or fork m_pid is -1, which kill takes as every process this one may
    // signal.
    if (m_pid > 0) {
      ::kill(m_pid, SIGTERM);
      ::waitpid(m_pid, nullptr, 0);
    }
  }
  const std::string& port() const { return m_port; }

 private:
  pid_t m_pid = -1;
  std::string m_port;
};
