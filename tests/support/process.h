// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

namespace movra::test {

// A program of the project run as a child process, its output kept in files.
class Process {
 public:
  // inChild runs in the child just before the program starts (a resource
  // limit, an environment variable).
  Process(const std::string& program, const std::vector<std::string>& args, const std::string& workDir = {},
          const std::function<void()>& inChild = {}) {
    // The name takes the parent's ID, read before the fork, so both processes agree on it; serial
    // keeps the files of several children apart.
    static int serial = 0;
    const std::string base = "/tmp/movra-proc-" + std::to_string(::getpid()) + "-" + std::to_string(serial++);
    m_outPath = base + ".out";
    m_errPath = base + ".err";
    m_pid = ::fork();
    if (m_pid == 0) {
      // A relative program path is resolved after this change of directory. The child leaves by
      // _exit, so it never flushes stdio buffers copied from the parent.
      if (!workDir.empty() && ::chdir(workDir.c_str()) != 0) ::_exit(126);
      const int out = ::open(m_outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      const int err = ::open(m_errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      ::dup2(out, STDOUT_FILENO);
      ::dup2(err, STDERR_FILENO);
      // Output is already redirected here, so what inChild prints to descriptors 1 and 2 lands in
      // the files.
      if (inChild) inChild();
      std::vector<char*> argv{const_cast<char*>(program.c_str())};
      for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
      argv.push_back(nullptr);
      ::execv(program.c_str(), argv.data());
      ::_exit(127);
    }
  }
  ~Process() {
    // After a reap the system may give the ID to another process, so only an unreaped child is
    // killed.
    if (m_pid > 0 && !m_reaped) {
      ::kill(m_pid, SIGKILL);
      ::waitpid(m_pid, nullptr, 0);
    }
    std::remove(m_outPath.c_str());
    std::remove(m_errPath.c_str());
  }
  Process(const Process&) = delete;
  Process& operator=(const Process&) = delete;

  pid_t pid() const { return m_pid; }
  void Signal(int sig) const { ::kill(m_pid, sig); }
  // The exit status, or 128 + signal.
  int Wait() {
    // A child can be reaped only once; later calls return the kept status.
    if (m_reaped) return m_status;
    int raw = 0;
    ::waitpid(m_pid, &raw, 0);
    m_reaped = true;
    // An exit with 3 gives 3; death by SIGKILL (9) gives 137.
    m_status = WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
    return m_status;
  }
  // Read afresh on each call, so a running child shows what it has written so far.
  std::string out() const { return Slurp(m_outPath); }
  std::string err() const { return Slurp(m_errPath); }

  static std::string Slurp(const std::string& path) {
    // A file that cannot be opened gives an empty string.
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }

 private:
  pid_t m_pid = -1;
  bool m_reaped = false;
  int m_status = -1;
  std::string m_outPath, m_errPath;
};

}  // namespace movra::test
