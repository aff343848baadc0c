// SPDX-License-Identifier: GPL-3.0-or-later
// movra-cli: the window's engine for scripts and unattended runs.
#include <charconv>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <mutex>
#include <string>
#include <vector>

#include "cli_options.h"
#include "console.h"
#include "diagnostics.h"
#include "interrupts.h"
#include "monitor_engine.h"
#include "port_presence.h"

#include "port_names.h"

#ifdef _WIN32
#include <windows.h>
#include <shellapi.h>

#include "utf8_win32.h"
#endif

#ifdef MOVRA_WITH_MQTT
#include <memory>

#include "mqtt_publisher.h"
#include "sink_fan_out.h"
#include "tls_context.h"
#endif

namespace {

using namespace std::chrono_literals;
using movra::cli::CliOptions;
using movra::cli::Command;
using movra::cli::ConsoleError;
using Clock = std::chrono::steady_clock;

constexpr int kExitDone = 0;
constexpr int kExitPort = 1;
constexpr int kExitUsage = 2;
constexpr int kExitNoReading = 3;
constexpr int kExitRecord = 4;
constexpr int kExitBrokerRefused = 5;
constexpr int kExitUnpublished = 6;

// Everything the main thread waits for. The workers wake it only when what
// it waits for has happened, not for every reading.
struct Events {
  std::mutex mutex;
  std::condition_variable changed;
  bool interrupted = false;
  bool recordFailed = false;
  std::string recordReason;
  std::uint64_t readings = 0;     // shown readings
  std::string lastText;           // the newest of them
  std::uint64_t wakeAt = 1;       // the reading count main waits for
  std::uint64_t printLimit = 0;   // read prints this many readings
};

Events g_events;

std::string Shortest(double v) {
  char text[32];
  return std::string(text, std::to_chars(text, text + sizeof text, v).ptr);
}

// Prints readings as the window's display shows them, straight from the
// polling thread, and tells the operator about the port and the record.
class CliSink final : public movra::IReadingSink {
 public:
  CliSink(std::FILE* out, std::string port) : m_out(out), m_port(std::move(port)) {}

  void OnReading(const movra::ReadingEvent& reading, const movra::History&) override {
    bool wake = false;
    {
      std::lock_guard lock(g_events.mutex);
      if (g_events.readings < g_events.printLimit) {
        m_line.assign(reading.text).push_back('\n');
        std::fwrite(m_line.data(), 1, m_line.size(), m_out);
        std::fflush(m_out);
      }
      g_events.lastText = reading.text;
      wake = ++g_events.readings == g_events.wakeAt;
    }
    if (wake) g_events.changed.notify_all();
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

 private:
  std::FILE* m_out;
  std::string m_port;
  std::string m_line;  // kept, so a reading costs no allocation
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
  std::fprintf(stderr,
               "polls %llu, readings %llu, time-outs %llu, rejected %u (bad CRC %u, exception %u, malformed %u), "
               "mean transaction %s ms, no-answer spells %llu, port lost %llu times%s\n",
               static_cast<unsigned long long>(s.polls), static_cast<unsigned long long>(s.readings),
               static_cast<unsigned long long>(s.timeouts), s.rejects.total(), s.rejects.badCrc,
               s.rejects.exception, s.rejects.malformed, mean, static_cast<unsigned long long>(s.staleSpells),
               static_cast<unsigned long long>(s.portLosses), more.c_str());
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
  if (o.mqttQueueLimit) settings->queueLimit = static_cast<std::size_t>(*o.mqttQueueLimit);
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

// Waits until pred holds (under the events lock), an interrupt came, or the
// deadline passed; true if pred holds.
template <class Pred>
bool WaitFor(Clock::time_point deadline, Pred pred) {
  std::unique_lock lock(g_events.mutex);
  g_events.changed.wait_until(lock, deadline, [&] { return g_events.interrupted || pred(); });
  return pred();
}

bool Interrupted() {
  std::lock_guard lock(g_events.mutex);
  return g_events.interrupted;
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

}  // namespace

int main(int argc, char** argv) {
  std::string error;
  const auto parsed = movra::cli::ParseOptions(Arguments(argc, argv), &error);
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
    std::vector<std::string> names;
    if (!movra::cli::PortNames(&names, &error)) {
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

#ifdef MOVRA_WITH_MQTT
  // Credentials and CA file are checked before anything is created.
  movra::publish::PublisherSettings mqttSettings;
  if (!o.mqttUrl.empty()) {
    std::string why;
    if (!MqttSettings(o, &mqttSettings, &why)) {
      ConsoleError("%s", why.c_str());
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
      return kExitRecord;
    }
  }

  movra::cli::WatchInterrupts([] {
    {
      std::lock_guard lock(g_events.mutex);
      g_events.interrupted = true;
    }
    g_events.changed.notify_all();
  });

  {
    std::lock_guard lock(g_events.mutex);
    if (o.command == Command::Read) g_events.printLimit = o.count ? static_cast<std::uint64_t>(*o.count) : UINT64_MAX;
  }
  CliSink sink(stdout, o.port);
  movra::IReadingSink* engineSink = &sink;
#ifdef MOVRA_WITH_MQTT
  // Started after WatchInterrupts, so that its threads leave the signals to it.
  std::unique_ptr<movra::publish::MqttPublisher> publisher;
  std::unique_ptr<movra::publish::SinkFanOut> fanOut;
  if (!o.mqttUrl.empty()) {
    publisher = std::make_unique<movra::publish::MqttPublisher>(
        mqttSettings, [](const std::string& text) { ConsoleError("%s", text.c_str()); });
    std::string why;
    if (!publisher->Start(&why)) {
      ConsoleError("%s", why.c_str());
      movra::RecordFile::Discard(std::move(file));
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
  engine.SetResolution(o.resolutionPosition);
  engine.SetIntervalText(o.interval);

  // The address was checked with the options, so the only message left to
  // look at is the link's: its status says why it is not ready.
  const movra::CommandResult connected = engine.Connect(o.port, o.baudPosition, o.parityPosition, o.address);
  WarnCalibration(o, connected.calibration, engine);
  if (!engine.linkReady()) {
    const auto status = engine.linkStatus();
    engine.Stop();
    movra::RecordFile::Discard(std::move(file));  // nothing was written into it
#ifdef MOVRA_WITH_MQTT
    if (publisher) publisher->Finish();
#endif
    movra::cli::ShutdownComplete();
    return PortFailure(o, status);
  }
#ifdef MOVRA_WITH_MQTT
  if (publisher) {
    static const char* const kParityNames[] = {"none2", "odd1", "even1"};
    publisher->LinkUp({o.port, engine.baud(), kParityNames[o.parityPosition], engine.address()});
  }
#endif
  const auto waitDeadline = Clock::now() + std::chrono::milliseconds(o.waitMs);
  int status = kExitDone;

  switch (o.command) {
    case Command::Read: {
      if (!WaitFor(waitDeadline, [] { return g_events.readings > 0; })) {
        if (!Interrupted()) {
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
      if (!WaitFor(Clock::time_point::max(), [&] { return g_events.readings >= limit; }) && o.count) {
        std::lock_guard lock(g_events.mutex);
        ConsoleError("interrupted after %llu of %ld readings", static_cast<unsigned long long>(g_events.readings),
                     *o.count);
      }
      break;
    }
    case Command::Record: {
      const std::string path = file->path();
      engine.StartRecording(std::move(file));
      const auto deadline = o.durationS ? Clock::now() + std::chrono::duration_cast<Clock::duration>(
                                                             std::chrono::duration<double>(*o.durationS))
                                        : Clock::time_point::max();
      WaitFor(deadline, [] { return g_events.recordFailed; });
      engine.Stop();  // the last line is complete before the file closes
      std::fprintf(stdout, "%s\n", path.c_str());
      std::lock_guard lock(g_events.mutex);
      if (g_events.recordFailed) {
        ConsoleError("writing the record file %s failed: %s; it ends with its last complete line", path.c_str(),
                     g_events.recordReason.c_str());
        status = kExitRecord;
      }
      break;
    }
    case Command::Zero: {
      const movra::CommandResult r = engine.Zero();
      std::fputs(r.answered ? "zeroed\n" : "zero sent; the sensor did not answer within 300 ms\n", stdout);
      break;
    }
    case Command::SetAddress: {
      const movra::CommandResult r = engine.ChangeAddress(std::to_string(o.newAddress));
      std::fprintf(stdout, r.sent ? "address %d sent\n" : "address %d not sent\n", o.newAddress);
      if (!r.sent) status = kExitPort;
      break;
    }
    case Command::SetBaud:
    case Command::SetParity: {
      const movra::CommandResult r = o.command == Command::SetBaud ? engine.ChangeBaud(o.newBaudPosition)
                                                                   : engine.ChangeParity(o.newParityPosition);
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
        std::fprintf(stdout, "%s\n", g_events.lastText.c_str());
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
  std::string mqttSummary;
#ifdef MOVRA_WITH_MQTT
  if (publisher) {
    // The queue drains while the broker answers; then "offline".
    publisher->Finish();
    const movra::publish::PublisherStats published = publisher->stats();
    mqttSummary = MqttSummary(published);
    TellUnpublished(published, mqttSettings.broker.text());
    // A record that failed says so first; a refusal is why readings were
    // not published, so it goes before the count of them.
    if (status == kExitDone && published.refused) status = kExitBrokerRefused;
    if (status == kExitDone && published.queued + published.dropped > 0) status = kExitUnpublished;
  }
#endif
  if (o.command == Command::Read || o.command == Command::Record) PrintSummary(engine.stats(), mqttSummary);
  std::fflush(stdout);
  movra::cli::ShutdownComplete();
  return status;
}
