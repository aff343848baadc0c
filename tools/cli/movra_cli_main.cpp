// SPDX-License-Identifier: GPL-3.0-or-later
// movra-cli: the window's engine for scripts and unattended runs.
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "cli_options.h"
#include "monitor_engine.h"
#include "port_list.h"
#include "port_name.h"
#include "presets.h"

namespace {

using namespace std::chrono_literals;
using movra::cli::CliOptions;
using movra::cli::Command;
using Clock = std::chrono::steady_clock;

constexpr int kExitDone = 0;
constexpr int kExitPort = 1;
constexpr int kExitUsage = 2;
constexpr int kExitNoReading = 3;

// Everything the main thread waits for: readings, a signal, a deadline.
struct Events {
  std::mutex mutex;
  std::condition_variable changed;
  bool interrupted = false;
  std::uint64_t readings = 0;
};

Events g_events;

// Prints readings as the window's display shows them.
class PrintingSink final : public movra::IReadingSink {
 public:
  PrintingSink(std::FILE* out, std::uint64_t limit) : m_out(out), m_limit(limit) {}
  void OnReading(const std::string& text, const movra::History&) override {
    {
      std::lock_guard lock(g_events.mutex);
      if (m_print && g_events.readings < m_limit) {
        std::fprintf(m_out, "%s\n", text.c_str());
        std::fflush(m_out);
      }
      ++g_events.readings;
    }
    g_events.changed.notify_all();
  }
  bool m_print = false;

 private:
  std::FILE* m_out;
  std::uint64_t m_limit;
};

// SIGINT and SIGTERM are blocked in every thread and taken here.
void WatchSignals() {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGINT);
  sigaddset(&set, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &set, nullptr);
  std::thread([set] {
    int signal = 0;
    sigwait(&set, &signal);
    {
      std::lock_guard lock(g_events.mutex);
      g_events.interrupted = true;
    }
    g_events.changed.notify_all();
  }).detach();
}

std::string DevicePath(const std::string& name) {
  return name.find('/') == std::string::npos ? "/dev/" + name : name;
}

int PortFailure(const CliOptions& o, movra::LinkStatus status) {
  std::string reason = movra::LinkStatusName(status);
  if (status == movra::LinkStatus::PermissionDenied) reason += " (your user may need to be in the dialout group)";
  std::fprintf(stderr, "movra-cli: cannot use port %s (%s): %s\n", o.port.c_str(), DevicePath(o.port).c_str(),
               reason.c_str());
  return kExitPort;
}

void PrintSummary(const movra::EngineStats& s) {
  std::fprintf(stderr,
               "polls %llu, readings %llu, time-outs %llu, rejected %u (bad CRC %u, exception %u, malformed %u), "
               "mean transaction %.3f ms\n",
               static_cast<unsigned long long>(s.polls), static_cast<unsigned long long>(s.readings),
               static_cast<unsigned long long>(s.timeouts), s.rejects.total(), s.rejects.badCrc,
               s.rejects.exception, s.rejects.malformed, s.meanTransactionMs);
}

bool Interrupted() {
  std::lock_guard lock(g_events.mutex);
  return g_events.interrupted;
}

// Waits until pred holds (under the events lock), a signal came, or the
// deadline passed; true if pred holds.
template <class Pred>
bool WaitFor(Clock::time_point deadline, Pred pred) {
  std::unique_lock lock(g_events.mutex);
  g_events.changed.wait_until(lock, deadline, [&] { return g_events.interrupted || pred(); });
  return pred();
}

// Watches the link while reading or recording: a pulled adapter is reported
// once, and when the device is back under its name the link is reopened
// with the same settings.
class PortWatch {
 public:
  PortWatch(movra::MonitorEngine& engine, const CliOptions& o) : m_engine(engine), m_options(o) {}
  void check() {
    const auto stats = m_engine.stats();
    if (!m_lost && stats.consecutivePortFailures >= 3) {
      m_lost = true;
      std::fprintf(stderr, "movra-cli: lost port %s; no readings (-999.000000) until it is back\n",
                   m_options.port.c_str());
    }
    if (!m_lost || Clock::now() < m_nextTry) return;
    m_nextTry = Clock::now() + 1s;
    if (!std::filesystem::exists(DevicePath(m_options.port))) return;
    m_engine.ReopenLink(movra::BaudForPosition(m_options.baudPosition), m_options.parityPosition);
    if (m_engine.linkReady()) {
      m_lost = false;
      std::fprintf(stderr, "movra-cli: port %s is back; readings continue\n", m_options.port.c_str());
    }
  }

 private:
  movra::MonitorEngine& m_engine;
  const CliOptions& m_options;
  bool m_lost = false;
  Clock::time_point m_nextTry{};
};

// Runs until done() holds, a signal, or the deadline; watching the port.
template <class Done>
void Supervise(PortWatch& watch, Clock::time_point deadline, Done done) {
  for (;;) {
    const auto step = std::min(deadline, Clock::now() + 250ms);
    if (WaitFor(step, done)) return;
    if (Interrupted() || Clock::now() >= deadline) return;
    watch.check();
  }
}

}  // namespace

int main(int argc, char** argv) {
  std::string error;
  const auto parsed = movra::cli::ParseOptions(std::vector<std::string>(argv + 1, argv + argc), &error);
  if (!parsed) {
    std::fprintf(stderr, "movra-cli: %s\n\n%s", error.c_str(), movra::cli::kUsage);
    return kExitUsage;
  }
  const CliOptions& o = *parsed;
  if (o.command == Command::Help) {
    std::fputs(movra::cli::kUsage, stdout);
    return kExitDone;
  }
  if (o.command == Command::Version) {
    std::puts("movra-cli 1.0.0.1");
    return kExitDone;
  }
  if (o.command == Command::Ports) {
    for (const QString& name : movra::ui::ListSerialPorts()) std::printf("%s\n", qPrintable(name));
    return kExitDone;
  }
  if (o.command == Command::Record && !o.out.empty() && std::filesystem::exists(o.out)) {
    std::fprintf(stderr, "movra-cli: --out %s exists; records never overwrite a file\n", o.out.c_str());
    return kExitUsage;
  }

  // Standard output carries the readings alone: the link's diagnostics,
  // which it prints to standard output, go to standard error instead.
  std::fflush(stdout);
  std::FILE* out = fdopen(dup(STDOUT_FILENO), "w");
  dup2(STDERR_FILENO, STDOUT_FILENO);
  WatchSignals();

  const std::uint64_t limit = o.count ? static_cast<std::uint64_t>(*o.count) : UINT64_MAX;
  PrintingSink sink(out, limit);
  movra::EngineOptions engineOptions;
  engineOptions.calibrationPath = o.calibration;
  movra::MonitorEngine engine(&sink, engineOptions);
  engine.SetResolution(o.resolutionPosition);
  engine.SetIntervalText(o.interval);

  // The address was checked with the options, so the only message left to
  // look at is the link's: its status says why it is not ready.
  engine.Connect(o.port, o.baudPosition, o.parityPosition, o.address);
  if (!engine.linkReady()) {
    const auto status = engine.linkStatus();
    engine.Stop();
    return PortFailure(o, status);
  }
  const auto waitDeadline = Clock::now() + std::chrono::milliseconds(o.waitMs);
  PortWatch watch(engine, o);
  int status = kExitDone;

  switch (o.command) {
    case Command::Read: {
      {
        std::lock_guard lock(g_events.mutex);
        sink.m_print = true;
      }
      if (!WaitFor(waitDeadline, [] { return g_events.readings > 0; })) {
        if (!Interrupted()) {
          std::fprintf(stderr, "movra-cli: no reading from the sensor within %d ms\n", o.waitMs);
          status = kExitNoReading;
        }
        break;
      }
      Supervise(watch, Clock::time_point::max(), [&] { return g_events.readings >= limit; });
      break;
    }
    case Command::Record: {
      const movra::RecordToggle started = o.out.empty() ? engine.ToggleRecording() : engine.StartRecordingTo(o.out);
      if (!started.recording) {
        std::fprintf(stderr, "movra-cli: could not create the record file %s\n", o.out.empty() ? "" : o.out.c_str());
        status = kExitPort;
        break;
      }
      const auto deadline = o.durationS ? Clock::now() + std::chrono::duration_cast<Clock::duration>(
                                                             std::chrono::duration<double>(*o.durationS))
                                        : Clock::time_point::max();
      Supervise(watch, deadline, [] { return false; });
      engine.Stop();  // the last line is complete before the file closes
      std::fprintf(out, "%s\n", started.path.c_str());
      break;
    }
    case Command::Zero: {
      const movra::CommandResult r = engine.Zero();
      std::fprintf(out, r.answered ? "zeroed\n" : "zero sent; the sensor did not answer within 300 ms\n");
      break;
    }
    case Command::SetAddress: {
      const movra::CommandResult r = engine.ChangeAddress(std::to_string(o.newAddress));
      std::fprintf(out, r.sent ? "address %d sent\n" : "address %d not sent\n", o.newAddress);
      if (!r.sent) status = kExitPort;
      break;
    }
    case Command::SetBaud:
    case Command::SetParity: {
      const movra::CommandResult r = o.command == Command::SetBaud ? engine.ChangeBaud(o.newBaudPosition)
                                                                   : engine.ChangeParity(o.newParityPosition);
      if (!r.sent) {
        std::fputs("movra-cli: the new setting could not be sent\n", stderr);
        status = kExitPort;
        break;
      }
      if (!engine.linkReady()) {
        status = PortFailure(o, engine.linkStatus());
        break;
      }
      // Confirm at the new settings with one reading.
      std::uint64_t before;
      {
        std::lock_guard lock(g_events.mutex);
        before = g_events.readings;
      }
      const auto deadline = Clock::now() + std::chrono::milliseconds(o.waitMs);
      if (WaitFor(deadline, [&] { return g_events.readings > before; })) {
        std::fprintf(out, "%f\n", static_cast<double>(engine.value()));
      } else {
        std::fprintf(stderr, "movra-cli: no reading at the new setting within %d ms\n", o.waitMs);
        status = kExitNoReading;
      }
      break;
    }
    default:
      break;
  }
  engine.Stop();
  if (o.command == Command::Read || o.command == Command::Record) PrintSummary(engine.stats());
  std::fclose(out);
  return status;
}
