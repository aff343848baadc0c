// SPDX-License-Identifier: GPL-3.0-or-later
// movra-cli: the window's engine for scripts and unattended runs.
#include <algorithm>
#include <charconv>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

#include "cli_options.h"
#include "console.h"
#include "diagnostics.h"
#include "interrupts.h"
#include "monitor_engine.h"
#include "movra_version.h"
#include "port_presence.h"
#include "standard_stream.h"

#ifdef _WIN32
#include <windows.h>
#include <shellapi.h>

#include "utf8_win32.h"
#endif

#ifdef MOVRA_WITH_MQTT
#include "mqtt_publisher.h"
#include "sink_fan_out.h"
#include "tls_context.h"
#endif

namespace {

using namespace std::chrono_literals;
using movra::cli::CliOptions;
using movra::cli::Command;
using movra::cli::ConsoleError;
using movra::cli::StandardStream;
using Clock = std::chrono::steady_clock;

constexpr int kExitDone = 0;
constexpr int kExitPort = 1;
constexpr int kExitUsage = 2;
constexpr int kExitNoReading = 3;
constexpr int kExitRecord = 4;
constexpr int kExitBrokerRefused = 5;
constexpr int kExitUnpublished = 6;
constexpr int kExitInternal = 7;

// After a stop signal standard output and error get this long to take what
// they hold: the stop sequence takes 300 ms and a transaction (200 ms) at
// most, and the whole end stays within 1 s of the signal.
constexpr auto kStopGrace = 500ms;

// Everything the main thread waits for. The workers wake it only when what
// it waits for has happened, not for every reading.
struct Events {
  std::mutex mutex;
  std::condition_variable changed;
  bool interrupted = false;
  bool outputClosed = false;  // whoever read standard output has gone
  bool failed = false;        // a worker ended on an exception
  std::string failure;
  bool recordFailed = false;
  std::string recordReason;
  std::uint64_t readings = 0;     // shown readings
  std::string lastText;           // the newest of them
  std::uint64_t wakeAt = 1;       // the reading count main waits for
  std::uint64_t printLimit = 0;   // read prints this many readings
  // Standard output and error while the workers run; a stop signal cuts
  // their waiting for the reader short.
  StandardStream* out = nullptr;
  StandardStream* err = nullptr;
  Clock::time_point giveUpAt = Clock::time_point::max();
};

Events g_events;

// For the tests alone, to show that an exception in a worker is a clean
// stop: MOVRA_CLI_TEST_THROW=reading (the polling thread throws at the
// third reading), record-line (the recording thread, at the third line) or
// mqtt (the publisher's thread, at its first message for the operator).
enum class TestThrow { None, Reading, RecordLine, Mqtt };
TestThrow g_testThrow = TestThrow::None;

void TakeTestThrow() {
  const char* what = std::getenv("MOVRA_CLI_TEST_THROW");
  if (!what) return;
  const std::string w = what;
  g_testThrow = w == "reading" ? TestThrow::Reading : w == "record-line" ? TestThrow::RecordLine
              : w == "mqtt"    ? TestThrow::Mqtt    : TestThrow::None;
}

// The run ends now: standard output and error wait for their readers no
// longer than kStopGrace. g_events.mutex held.
void EndSoon() {
  g_events.giveUpAt = std::min(g_events.giveUpAt, Clock::now() + kStopGrace);
  for (StandardStream* stream : {g_events.out, g_events.err})
    if (stream) stream->GiveUpAt(g_events.giveUpAt);
}

// A worker ended on an exception: main stops everything as on Ctrl+C.
void WorkerFailed(const std::string& what) {
  {
    std::lock_guard lock(g_events.mutex);
    if (!g_events.failed) g_events.failure = what;
    g_events.failed = true;
    EndSoon();
  }
  g_events.changed.notify_all();
}

void Interrupt() {
  std::lock_guard lock(g_events.mutex);
  g_events.interrupted = true;
  EndSoon();
  // Under the lock: the signal's thread is never joined, and main may be on
  // its way out of the program as soon as it can take the lock.
  g_events.changed.notify_all();
}

// Standard output and error through writer threads of their own, from
// before the first worker starts until after the last has ended.
class Streams {
 public:
  Streams()
      : m_out(StandardStream::Which::Output,
              [] {
                {
                  std::lock_guard lock(g_events.mutex);
                  g_events.outputClosed = true;
                }
                g_events.changed.notify_all();
              }),
        m_err(StandardStream::Which::Error) {
    std::lock_guard lock(g_events.mutex);
    g_events.out = &m_out;
    g_events.err = &m_err;
    // A stop signal or a failure that came while they were made.
    if (g_events.giveUpAt != Clock::time_point::max()) {
      m_out.GiveUpAt(g_events.giveUpAt);
      m_err.GiveUpAt(g_events.giveUpAt);
    }
    movra::cli::SendMessagesTo(&m_err);
  }
  ~Streams() {
    // Also on the way out of an exception: what is left goes straight out.
    movra::cli::SendMessagesTo(nullptr);
    std::lock_guard lock(g_events.mutex);
    g_events.out = g_events.err = nullptr;
  }
  StandardStream& out() { return m_out; }
  // Both written out (as long as their readers take them, or until a stop
  // signal's give-up moment); messages go straight to standard error again.
  void Finish() {
    m_out.Finish();
    m_err.Finish();
    movra::cli::SendMessagesTo(nullptr);
  }

 private:
  StandardStream m_out;
  StandardStream m_err;
};

std::string Shortest(double v) {
  char text[32];
  return std::string(text, std::to_chars(text, text + sizeof text, v).ptr);
}

// Hands readings to standard output as the window's display shows them,
// from the polling thread, and tells the operator about the port, the
// record and a worker that failed.
class CliSink final : public movra::IReadingSink {
 public:
  CliSink(StandardStream& out, std::string port) : m_out(out), m_port(std::move(port)) {}

  void OnReading(const movra::ReadingEvent& reading, const movra::History&) override {
    if (g_testThrow == TestThrow::Reading && ++m_testCount == 3)
      throw std::runtime_error("the test's exception at the third reading");
    bool print = false, wake = false;
    {
      std::lock_guard lock(g_events.mutex);
      print = g_events.readings < g_events.printLimit;
      g_events.lastText = reading.text;
      wake = ++g_events.readings == g_events.wakeAt;
    }
    // After the events lock: the output's own lock is all it takes.
    if (print) m_out.Put(reading.text);
    if (wake) g_events.changed.notify_all();
  }
  void OnRecordLine(const movra::RecordLineEvent&) override {
    if (g_testThrow == TestThrow::RecordLine && ++m_testCount == 3)
      throw std::runtime_error("the test's exception at the third record line");
  }
  void OnPortLost() override {
    ConsoleError("lost port %s; no readings (-999.000000) until it is back", m_port.c_str());
  }
  void OnPortBack() override { ConsoleError("port %s is back; readings continue", m_port.c_str()); }
  void OnRecordFailed(const std::string&, const std::string& reason) override {
    {
      std::lock_guard lock(g_events.mutex);
      g_events.recordFailed = true;
      g_events.recordReason = reason;
    }
    g_events.changed.notify_all();
  }
  void OnWorkerFailed(const char* worker, const std::string& what) override {
    WorkerFailed(std::string("the ") + worker + " worker failed: " + what);
  }

 private:
  StandardStream& m_out;
  std::string m_port;
  int m_testCount = 0;  // one worker's alone: the one that throws
};

int PortFailure(const CliOptions& o, movra::LinkStatus status) {
  std::string reason = movra::LinkStatusName(status);
  if (status == movra::LinkStatus::PermissionDenied) reason += " (your user may need to be in the dialout group)";
  ConsoleError("cannot use port %s (%s): %s", o.port.c_str(), movra::DevicePath(o.port).c_str(), reason.c_str());
  return kExitPort;
}

void WarnCalibration(const CliOptions& o, movra::CalibrationRead read, const movra::MonitorEngine& engine) {
  const std::string k = Shortest(engine.gain()), b = Shortest(engine.offset());
  if (read == movra::CalibrationRead::Unreadable)
    ConsoleError("warning: cannot read the calibration file %s; k %s, b %s", o.calibration.c_str(), k.c_str(),
                 b.c_str());
  if (read == movra::CalibrationRead::NoValidPair)
    ConsoleError("warning: the calibration file %s holds no valid \"k,b\" pair; k %s, b %s", o.calibration.c_str(),
                 k.c_str(), b.c_str());
}

void PrintSummary(const movra::EngineStats& s, const std::string& more = {}) {
  char mean[32];
  *std::to_chars(mean, mean + sizeof mean - 1, s.meanTransactionMs, std::chars_format::fixed, 3).ptr = '\0';
  char line[512];
  std::snprintf(line, sizeof line,
                "polls %llu, readings %llu, time-outs %llu, rejected %u (bad CRC %u, exception %u, malformed %u), "
                "mean transaction %s ms, no-answer spells %llu, port lost %llu times",
                static_cast<unsigned long long>(s.polls), static_cast<unsigned long long>(s.readings),
                static_cast<unsigned long long>(s.timeouts), s.rejects.total(), s.rejects.badCrc, s.rejects.exception,
                s.rejects.malformed, mean, static_cast<unsigned long long>(s.staleSpells),
                static_cast<unsigned long long>(s.portLosses));
  movra::cli::ConsoleDiagnostic(std::string(line) + more + "\n");
}

#ifdef MOVRA_WITH_MQTT
// The publisher's settings from the options and the environment; false,
// with the message, on a usage error (credentials or CA file unusable).
bool MqttSettings(const CliOptions& o, movra::publish::PublisherSettings* settings, std::string* error) {
  namespace publish = movra::publish;
  const auto url = publish::ParseBrokerUrl(o.mqttUrl, error);
  if (!url) return false;
  settings->broker = *url;
  if (!(o.mqttCredentials.empty() ? publish::CredentialsFromEnvironment(&settings->credentials, error)
                                  : publish::LoadCredentialsFile(o.mqttCredentials, &settings->credentials, error)))
    return false;
  // Read and parsed now, so that a CA file without a certificate is a usage error.
  if (!o.mqttCaFile.empty() && !publish::TlsContext::Create(url->host, o.mqttCaFile, error)) return false;
  settings->caFile = o.mqttCaFile;
  settings->feed = o.command == Command::Record ? publish::PublishFeed::RecordLines : publish::PublishFeed::Readings;
  // read publishes what it prints, and it prints --count readings.
  if (o.command == Command::Read && o.count) settings->eventLimit = static_cast<std::uint64_t>(*o.count);
  return true;
}

std::string MqttSummary(const movra::publish::PublisherStats& s) {
  return ", published " + std::to_string(s.published) + ", queued " + std::to_string(s.queued) + ", dropped " +
         std::to_string(s.dropped);
}

// Readings the broker never acknowledged: what is left in the queue at the
// end and what a full queue dropped. Said once more at the end, with why.
void TellUnpublished(const movra::publish::PublisherStats& s, const std::string& where) {
  const std::uint64_t unpublished = s.queued + s.dropped;
  if (unpublished == 0) return;
  std::string why;
  if (s.refused) why = ": the broker at " + where + " refused the connection";
  else if (s.failed) why = ": the publisher failed";
  else if (!s.everConnected)
    why = ": the broker at " + where + " never accepted the connection" +
          (s.problem.empty() ? std::string(" (no answer)") : " (" + s.problem + ")");
  else if (!s.connected && !s.problem.empty()) why = ": the broker at " + where + " was away (" + s.problem + ")";
  ConsoleError("MQTT: %llu readings were not published (%llu left in the queue, %llu dropped from a full queue)%s",
               static_cast<unsigned long long>(unpublished), static_cast<unsigned long long>(s.queued),
               static_cast<unsigned long long>(s.dropped), why.c_str());
}
#endif

// Waits until pred holds (under the events lock), the run must end (a stop
// signal, a worker that failed, standard output gone), or the deadline
// passed; true if pred holds.
template <class Pred>
bool WaitFor(Clock::time_point deadline, Pred pred) {
  std::unique_lock lock(g_events.mutex);
  g_events.changed.wait_until(
      lock, deadline, [&] { return g_events.interrupted || g_events.failed || g_events.outputClosed || pred(); });
  return pred();
}

// The arguments in UTF-8, as the record file and the port name expect them.
// Windows hands main the ANSI code page's text, which cannot hold every
// name; the wide command line can.
std::vector<std::string> Arguments(int argc, char** argv) {
#ifdef _WIN32
  int count = 0;
  wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &count);
  if (wide) {
    std::vector<std::string> args;
    for (int i = 1; i < count; ++i) args.push_back(movra::Utf8FromWide(wide[i]));
    LocalFree(wide);
    return args;
  }
#endif
  return std::vector<std::string>(argv + 1, argv + argc);
}

int Run(const std::vector<std::string>& args);

}  // namespace

int main(int argc, char** argv) {
  // The last line of defence: nothing in the program throws by design, but
  // an exception must stop it cleanly (the engine's and the publisher's
  // destructors stop them on the way out), never end it with the port held.
  try {
    return Run(Arguments(argc, argv));
  } catch (const std::exception& e) {
    ConsoleError("internal error: %s; stopped", e.what());
  } catch (...) {
    ConsoleError("internal error: an exception of unknown type; stopped");
  }
  movra::cli::ShutdownComplete();
  return kExitInternal;
}

namespace {

int Run(const std::vector<std::string>& args) {
  std::string error;
  const auto parsed = movra::cli::ParseOptions(args, &error);
  if (!parsed) {
    std::fprintf(stderr, "movra-cli: %s\n\n%s", error.c_str(), movra::cli::kUsage.c_str());
    return kExitUsage;
  }
  const CliOptions& o = *parsed;
  if (o.command == Command::Help) {
    std::fputs(movra::cli::kUsage.c_str(), stdout);
    return kExitDone;
  }
  if (o.command == Command::Version) {
    std::printf("movra-cli %s\n", movra::kVersion);
    return kExitDone;
  }
  if (o.command == Command::Ports) {
    std::vector<std::string> names;
    if (!movra::ListSystemPorts(&names, &error)) {
      ConsoleError("%s", error.c_str());
      return kExitPort;
    }
    for (const std::string& name : names) std::printf("%s\n", name.c_str());
    return kExitDone;
  }

#ifdef SIGXFSZ
  // A file-size limit then fails the write (EFBIG), which ends the record
  // cleanly, instead of killing the process mid-line.
  std::signal(SIGXFSZ, SIG_IGN);
#endif
  // Standard output carries the readings alone.
  movra::SetDiagnosticHandler(movra::cli::ConsoleDiagnostic);
  TakeTestThrow();
  // Before any other thread starts (a record file's sync thread is the
  // first): they all leave the stop signals to the watch.
  movra::cli::WatchInterrupts(Interrupt);

#ifdef MOVRA_WITH_MQTT
  // Credentials and CA file are checked before anything is created.
  movra::publish::PublisherSettings mqttSettings;
  if (!o.mqttUrl.empty()) {
    std::string why;
    if (!MqttSettings(o, &mqttSettings, &why)) {
      ConsoleError("%s", why.c_str());
      movra::cli::ShutdownComplete();
      return kExitUsage;
    }
  }
#endif

  // A record file that cannot be made is found before the port is opened.
  std::unique_ptr<movra::RecordFile> file;
  if (o.command == Command::Record) {
    std::string reason;
    file = o.out.empty() ? movra::RecordFile::Create("", &reason) : movra::RecordFile::CreateAt(o.out, &reason);
    if (!file) {
      if (o.out.empty()) ConsoleError("cannot create a record file in the working directory: %s", reason.c_str());
      else ConsoleError("cannot create the record file %s: %s", o.out.c_str(), reason.c_str());
      movra::cli::ShutdownComplete();
      return kExitRecord;
    }
  }

  Streams streams;

  {
    std::lock_guard lock(g_events.mutex);
    if (o.command == Command::Read) g_events.printLimit = o.count ? static_cast<std::uint64_t>(*o.count) : UINT64_MAX;
  }
  CliSink sink(streams.out(), o.port);
  movra::IReadingSink* engineSink = &sink;
#ifdef MOVRA_WITH_MQTT
  std::unique_ptr<movra::publish::MqttPublisher> publisher;
  std::unique_ptr<movra::publish::SinkFanOut> fanOut;
  if (!o.mqttUrl.empty()) {
    publisher = std::make_unique<movra::publish::MqttPublisher>(
        mqttSettings,
        [](const std::string& text) {
          if (g_testThrow == TestThrow::Mqtt) throw std::runtime_error("the test's exception in an MQTT message");
          ConsoleError("%s", text.c_str());
        },
        [](const std::string& text) { WorkerFailed(text); });
    std::string why;
    if (!publisher->Start(&why)) {
      ConsoleError("%s", why.c_str());
      movra::RecordFile::Discard(std::move(file));
      streams.Finish();
      movra::cli::ShutdownComplete();
      return kExitUsage;
    }
    fanOut = std::make_unique<movra::publish::SinkFanOut>(
        std::initializer_list<movra::IReadingSink*>{&sink, publisher.get()});
    engineSink = fanOut.get();
  }
#endif
  movra::EngineOptions engineOptions;
  engineOptions.calibrationPath = o.calibration;
  movra::MonitorEngine engine(engineSink, engineOptions);
  engine.SetResolution(o.resolution);
  engine.SetIntervalText(o.interval);

  // The address was checked with the options, so the only message left to
  // look at is the link's: its status says why it is not ready.
  const movra::CommandResult connected = engine.Connect(o.port, o.baud, o.parity, o.address);
  WarnCalibration(o, connected.calibration, engine);
  if (!engine.linkReady()) {
    const auto linkStatus = engine.linkStatus();
    engine.Stop();
    movra::RecordFile::Discard(std::move(file));  // nothing was written into it
#ifdef MOVRA_WITH_MQTT
    if (publisher) publisher->Finish();
#endif
    const int status = PortFailure(o, linkStatus);
    streams.Finish();
    movra::cli::ShutdownComplete();
    return status;
  }
  const auto waitDeadline = Clock::now() + std::chrono::milliseconds(o.waitMs);
  int status = kExitDone;
  std::string recordPath;

  switch (o.command) {
    case Command::Read: {
      if (!WaitFor(waitDeadline, [] { return g_events.readings > 0; })) {
        std::lock_guard lock(g_events.mutex);
        if (!g_events.interrupted && !g_events.failed) {
          ConsoleError("no reading from the sensor within %d ms", o.waitMs);
          status = kExitNoReading;
        }
        break;
      }
      std::uint64_t limit;
      {
        std::lock_guard lock(g_events.mutex);
        limit = g_events.printLimit;
        g_events.wakeAt = limit;
      }
      // A closed standard output ends read as its count does.
      if (!WaitFor(Clock::time_point::max(), [&] { return g_events.readings >= limit; }) && o.count) {
        std::lock_guard lock(g_events.mutex);
        if (g_events.interrupted)
          ConsoleError("interrupted after %llu of %ld readings", static_cast<unsigned long long>(g_events.readings),
                       *o.count);
      }
      break;
    }
    case Command::Record: {
      // Standard output takes the file's name alone, at the end: a closed
      // one changes nothing, the record goes on to its end.
      recordPath = file->path();
      engine.StartRecording(std::move(file));
      const auto deadline = o.durationS ? Clock::now() + std::chrono::duration_cast<Clock::duration>(
                                                             std::chrono::duration<double>(*o.durationS))
                                        : Clock::time_point::max();
      WaitFor(deadline, [] { return g_events.recordFailed; });
      engine.Stop();  // the last line is complete before the file closes
      streams.out().Put(recordPath);
      std::lock_guard lock(g_events.mutex);
      if (g_events.recordFailed) {
        ConsoleError("writing the record file %s failed: %s; it ends with its last complete line",
                     recordPath.c_str(), g_events.recordReason.c_str());
        status = kExitRecord;
      }
      break;
    }
    case Command::Zero: {
      const movra::CommandResult r = engine.Zero();
      streams.out().Put(r.answered ? "zeroed" : "zero sent; the sensor did not answer within 300 ms");
      break;
    }
    case Command::SetAddress: {
      const movra::CommandResult r = engine.ChangeAddress(static_cast<std::uint8_t>(o.newAddress));
      streams.out().Put("address " + std::to_string(o.newAddress) + (r.sent ? " sent" : " not sent"));
      if (!r.sent) status = kExitPort;
      break;
    }
    case Command::SetBaud:
    case Command::SetParity: {
      const movra::CommandResult r = o.command == Command::SetBaud ? engine.ChangeBaud(o.newBaud)
                                                                   : engine.ChangeParity(o.newParity);
      if (!r.sent) {
        ConsoleError("the new setting could not be sent");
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
        g_events.wakeAt = before + 1;
      }
      const auto deadline = Clock::now() + std::chrono::milliseconds(o.waitMs);
      if (WaitFor(deadline, [&] { return g_events.readings > before; })) {
        std::lock_guard lock(g_events.mutex);
        streams.out().Put(g_events.lastText);
      } else {
        ConsoleError("no reading at the new setting within %d ms", o.waitMs);
        status = kExitNoReading;
      }
      break;
    }
    default:
      break;
  }
  engine.Stop();
  std::string more;
#ifdef MOVRA_WITH_MQTT
  if (publisher) {
    // The queue drains while the broker answers; then "offline".
    publisher->Finish();
    const movra::publish::PublisherStats published = publisher->stats();
    more = MqttSummary(published);
    TellUnpublished(published, mqttSettings.broker.text());
    // A record that failed says so first; a refusal is why readings were
    // not published, so it goes before the count of them.
    if (status == kExitDone && published.refused) status = kExitBrokerRefused;
    if (status == kExitDone && published.queued + published.dropped > 0) status = kExitUnpublished;
  }
#endif
  streams.out().Finish();
  if (const std::uint64_t unprinted = streams.out().dropped())
    more.insert(0, ", not printed " + std::to_string(unprinted));
  {
    std::lock_guard lock(g_events.mutex);
    if (streams.out().failed() && !g_events.failed) {
      g_events.failed = true;
      g_events.failure = "the standard output's writer failed";
    }
    if (g_events.failed) {
      ConsoleError("%s; stopped", g_events.failure.c_str());
      status = kExitInternal;
    }
  }
  if (o.command == Command::Read || o.command == Command::Record) PrintSummary(engine.stats(), more);
  streams.Finish();
  movra::cli::ShutdownComplete();
  return status;
}

}  // namespace
