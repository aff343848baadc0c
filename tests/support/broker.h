// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <pwd.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

namespace movra::test {

// A mosquitto broker of the test's own on a free loopback port, with its
// configuration, password file, persistence and log in a temporary folder
// that it removes. Stopped and started again on the same port, it keeps
// its persistent sessions (a subscriber's queue) across the gap.
class Broker {
 public:
  struct Options {
    std::string user;  // non-empty: this user alone, with password, no anonymous clients
    std::string password;
    std::string listener;  // lines for the listener ("certfile ...\nkeyfile ...\n": TLS)
    int port = 0;          // 0: a free one
  };

  Broker() : Broker(Options{}) {}
  explicit Broker(Options options) : m_options(std::move(options)) {
    m_dir = std::filesystem::temp_directory_path() /
            ("movra-broker-" + std::to_string(::getpid()) + "-" + std::to_string(Serial()));
    std::filesystem::create_directories(m_dir);
    m_port = m_options.port ? m_options.port : FreePort();
  }
  ~Broker() {
    Stop();
    std::error_code ignored;
    std::filesystem::remove_all(m_dir, ignored);
  }
  Broker(const Broker&) = delete;
  Broker& operator=(const Broker&) = delete;

  int port() const { return m_port; }
  bool running() const { return m_pid > 0; }
  std::string url(const std::string& prefix) const {
    return "mqtt://127.0.0.1:" + std::to_string(m_port) + "/" + prefix;
  }
  std::string log() const {
    std::ifstream in(m_dir / "broker.log");
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

  // Starts the broker and waits until it takes connections (at most 5 s).
  // The free port was free when asked for; another program on the machine
  // may take it before the broker binds it, so a first start that ends at
  // once tries another port. A start after a stop keeps the port its
  // clients know.
  bool Start() {
    for (int attempt = 0; attempt < 5; ++attempt) {
      if (StartOnce()) return true;
      if (m_started || m_pid > 0) return false;  // a restart, or a broker that never answered
      m_port = FreePort();
    }
    return false;
  }

 private:
  bool StartOnce() {
    if (m_pid > 0) return true;
    if (!WriteConfig()) return false;
    m_pid = ::fork();
    if (m_pid == 0) {
      const int log = ::open((m_dir / "broker.log").c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
      ::dup2(log, STDOUT_FILENO);
      ::dup2(log, STDERR_FILENO);
      const std::string config = (m_dir / "mosquitto.conf").string();
      ::execl(MOVRA_MOSQUITTO_PATH, MOVRA_MOSQUITTO_PATH, "-c", config.c_str(), static_cast<char*>(nullptr));
      ::_exit(127);
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (std::chrono::steady_clock::now() < deadline) {
      if (::waitpid(m_pid, nullptr, WNOHANG) == m_pid) {
        m_pid = -1;
        return false;
      }
      if (Accepts(m_port)) {
        m_started = true;
        return true;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
  }

 public:

  // SIGTERM: the broker saves its sessions and ends; its clients see the
  // connection close. A frozen broker is woken to take it.
  void Stop() {
    if (m_pid <= 0) return;
    ::kill(m_pid, SIGTERM);
    ::kill(m_pid, SIGCONT);
    ::waitpid(m_pid, nullptr, 0);
    m_pid = -1;
  }
  // SIGSTOP: connections stay open but nothing is read or acknowledged.
  void Freeze() {
    if (m_pid > 0) ::kill(m_pid, SIGSTOP);
  }

 private:
  static int Serial() {
    static int serial = 0;
    return serial++;
  }

  static int FreePort() {
    const int s = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof a;
    int port = 0;
    if (::bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
        ::getsockname(s, reinterpret_cast<sockaddr*>(&a), &size) == 0)
      port = ntohs(a.sin_port);
    ::close(s);
    return port;
  }

  static bool Accepts(int port) {
    const int s = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(static_cast<std::uint16_t>(port));
    const bool ok = ::connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
    ::close(s);
    return ok;
  }

  bool WriteConfig() {
    std::ofstream conf(m_dir / "mosquitto.conf");
    conf << "listener " << m_port << " 127.0.0.1\n" << m_options.listener;
    // Run as root, mosquitto would switch to its own user, which may not
    // read this folder; it stays who we are.
    if (const passwd* me = ::getpwuid(::geteuid())) conf << "user " << me->pw_name << "\n";
    conf << "persistence true\npersistence_location " << m_dir.string() << "/\n";
    conf << "max_queued_messages 100000\n";
    if (m_options.user.empty()) {
      conf << "allow_anonymous true\n";
    } else {
      const std::string file = (m_dir / "passwd").string();
      const pid_t pid = ::fork();
      if (pid == 0) {
        ::execl(MOVRA_MOSQUITTO_PASSWD_PATH, MOVRA_MOSQUITTO_PASSWD_PATH, "-c", "-b", file.c_str(),
                m_options.user.c_str(), m_options.password.c_str(), static_cast<char*>(nullptr));
        ::_exit(127);
      }
      int status = 0;
      ::waitpid(pid, &status, 0);
      if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return false;
      conf << "allow_anonymous false\npassword_file " << file << "\n";
    }
    return static_cast<bool>(conf.flush());
  }

  Options m_options;
  std::filesystem::path m_dir;
  int m_port = 0;
  pid_t m_pid = -1;
  bool m_started = false;  // once: the clients know the port from then on
};

}  // namespace movra::test
