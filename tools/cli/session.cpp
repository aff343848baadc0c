// SPDX-License-Identifier: GPL-3.0-or-later
#include "session.h"

#include <charconv>
#include <cstdio>
#include <memory>
#include <string>

#include "cli_sink.h"
#include "commands.h"
#include "console.h"
#include "exit_status.h"
#include "monitor_engine.h"
#include "run_events.h"
#include "sink_fan_out.h"
#include "standard_stream.h"
#include "report.h"
#include "stats_line.h"

namespace movra::cli {
namespace {

// Standard output and error through writer threads of their own, from
// before the first worker starts until after the last has ended.
class Streams {
 public:
  explicit Streams(RunEvents& events)
      : m_events(events),
        m_out(StandardStream::Which::Output, [&events] { events.OutputClosed(); }),
        m_err(StandardStream::Which::Error) {
    m_events.AttachStreams(&m_out, &m_err);
    SendMessagesTo(&m_err);
  }
  ~Streams() {
    // Also on the way out of an exception: what is left goes straight out.
    SendMessagesTo(nullptr);
    m_events.AttachStreams(nullptr, nullptr);
  }
  StandardStream& out() { return m_out; }
  // Both written out (as long as their readers take them, or until a stop
  // signal's give-up moment); messages go straight to standard error again.
  void Finish() {
    m_out.Finish();
    m_err.Finish();
    SendMessagesTo(nullptr);
  }

 private:
  RunEvents& m_events;
  StandardStream m_out;
  StandardStream m_err;
};

std::string Shortest(double v) {
  char text[32];
  return std::string(text, std::to_chars(text, text + sizeof text, v).ptr);
}

// A file named with --calibration: false, said, when it is not there or
// cannot be read (no regular file, no permission).
bool CalibrationReadable(const CliOptions& o) {
  double k = 1.0, b = 0.0;
  const CalibrationRead read = ReadCalibrationFile(o.calibration.c_str(), k, b);
  if (read == CalibrationRead::Missing)
    ConsoleError("the calibration file %s does not exist", o.calibration.c_str());
  else if (read == CalibrationRead::Unreadable)
    ConsoleError("cannot read the calibration file %s (no regular file, or no permission to read it)",
                 o.calibration.c_str());
  return read != CalibrationRead::Missing && read != CalibrationRead::Unreadable;
}

void WarnCalibration(const CliOptions& o, CalibrationRead read, const MonitorEngine& engine) {
  const std::string k = Shortest(engine.gain()), b = Shortest(engine.offset());
  if (o.calibrationNamed && (read == CalibrationRead::Missing || read == CalibrationRead::Unreadable)) {
    ConsoleError("the calibration file %s can no longer be read", o.calibration.c_str());
    return;
  }
  if (read == CalibrationRead::Unreadable)
    ConsoleError("warning: cannot read the calibration file %s; k %s, b %s", o.calibration.c_str(), k.c_str(),
                 b.c_str());
  if (read == CalibrationRead::NoValidPair)
    ConsoleError("warning: the calibration file %s holds no valid \"k,b\" pair; k %s, b %s", o.calibration.c_str(),
                 k.c_str(), b.c_str());
}

void PrintSummary(const EngineStats& s, const std::string& more) {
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
  ConsoleDiagnostic(std::string(line) + more + "\n");
}

// A record file that cannot be made is found before the port is opened:
// nullptr, said, for one that cannot.
std::unique_ptr<RecordFile> MakeRecordFile(const CliOptions& o) {
  std::string reason;
  auto file = o.out.empty() ? RecordFile::Create("", &reason) : RecordFile::CreateAt(o.out, &reason);
  if (!file) {
    if (o.out.empty()) ConsoleError("cannot create a record file in the working directory: %s", reason.c_str());
    else ConsoleError("cannot create the record file %s: %s", o.out.c_str(), reason.c_str());
  }
  return file;
}

// The gauge costs a conversion of each reading to its shown digits, its
// histogram and statistics: spared when nothing of the run reads it.
GaugeFeed GaugeFeedFor(const CliOptions& o) {
  const bool read = o.toleranceGiven || o.tolerance.judges() || o.stats || !o.report.empty() || !o.mqttUrl.empty();
  if (!read) return GaugeFeed::Nothing;
  return o.command == Command::Record ? GaugeFeed::RecordLines : GaugeFeed::PrintedReadings;
}

// The report's list holds the first readings counted, as many as a
// browser shows without trouble; the statistics and the histogram count all.
constexpr std::size_t kReportListMost = 100000;

bool WriteReport(const CliOptions& o, const gauge::Gauge& gauge, const CliSink& sink) {
  gauge::ReportContent r;
  gauge::ReadingHistogram histogram;
  r.made = WallClock::now();
  r.madeBy = std::string("movra-cli ") + (o.command == Command::Record ? "record" : "read") + " --port " + o.port;
  r.tolerance = o.tolerance;
  r.summary = gauge.Summary(&histogram);
  r.histogram = gauge::HistogramPictureOf(histogram, r.summary, o.tolerance);
  const std::vector<gauge::TakenReading> rows = sink.keptReadings();
  r.rows = rows;
  r.unlisted = sink.unkeptReadings();
  r.runChart = gauge::RunChartOf(rows, o.tolerance);
  std::string error;
  if (!gauge::SaveReport(o.report, r, &error)) {
    ConsoleError("report not written: %s: %s", o.report.c_str(), error.c_str());
    return false;
  }
  ConsoleDiagnostic("report: " + o.report + "\n");
  return true;
}

}  // namespace

int RunSession(const CliOptions& o, RunEvents& events, const SessionAdditions& additions) {
  // A calibration the operator named that cannot be read would put
  // readings out uncalibrated: said before anything is created.
  if (o.calibrationNamed && !CalibrationReadable(o)) return kExitCalibration;
  // Credentials and CA file are checked before anything is created.
  std::string why;
  std::unique_ptr<Publishing> publishing = MakePublishing(o, &why);
  if (!publishing) {
    ConsoleError("%s", why.c_str());
    return kExitUsage;
  }
  std::unique_ptr<RecordFile> file;
  if (o.command == Command::Record && !(file = MakeRecordFile(o))) return kExitRecord;

  Streams streams(events);
  if (o.toleranceGiven) {
    // As the panel says them: a slip in a sign (--lower-tol 0.01) shows.
    ConsoleDiagnostic(gauge::DescribeLimits(o.tolerance) + "\n");
    if (gauge::HasNoWidth(o.tolerance))
      ConsoleError("warning: the tolerance band has no width: only a reading of exactly %s is within",
                   gauge::FormatDecimal(*o.tolerance.lower()).c_str());
  }
  if (o.command == Command::Read) {
    const std::uint64_t limit = o.count ? static_cast<std::uint64_t>(*o.count) : UINT64_MAX;
    events.With([&](RunEvents::State& s) { s.printLimit = limit; });
  }
  gauge::Gauge gauge;
  gauge.SetTolerance(o.tolerance);
  CliSink sink(events, streams.out(), o.port, gauge, GaugeFeedFor(o));
  if (!o.report.empty()) sink.KeepReadings(kReportListMost);
  PublishingMessage tell = additions.publisherMessage;
  if (!tell) tell = [](const std::string& text) { ConsoleError("%s", text.c_str()); };
  if (!publishing->Start(gauge, std::move(tell), [&events](const std::string& text) { events.WorkerFailed(text); },
                         &why)) {
    ConsoleError("%s", why.c_str());
    RecordFile::Discard(std::move(file));
    streams.Finish();
    return kExitUsage;
  }
  publish::SinkFanOut fanOut{&sink, publishing->sink(), additions.sink};
  EngineOptions engineOptions;
  engineOptions.calibrationPath = o.calibration;
  engineOptions.settlePause = std::chrono::milliseconds(o.settleMs);
  MonitorEngine engine(&fanOut, engineOptions);
  engine.SetResolution(o.resolution);
  engine.SetIntervalText(o.interval);

  // The address was checked with the options, so the only message left to
  // look at is the link's: its status says why it is not ready.
  const CommandResult connected = engine.Connect(o.port, o.baud, o.parity, o.address);
  WarnCalibration(o, connected.calibration, engine);
  // Gone or unreadable since it was looked at: the same error.
  const bool calibrationLost = o.calibrationNamed && (connected.calibration == CalibrationRead::Missing ||
                                                      connected.calibration == CalibrationRead::Unreadable);
  if (calibrationLost || !engine.linkReady()) {
    const auto linkStatus = engine.linkStatus();
    engine.Stop();
    RecordFile::Discard(std::move(file));  // nothing was written into it
    std::string ignored;
    publishing->Finish(&ignored);
    const int status = calibrationLost ? kExitCalibration : PortFailure(o, linkStatus);
    streams.Finish();
    return status;
  }

  CommandRun run{o, engine, events, streams.out(), std::move(file)};
  int status = RunCommand(run);
  engine.Stop();
  std::string more;
  // A record that failed says so first; then what publishing says.
  const int published = publishing->Finish(&more);
  if (status == kExitDone) status = published;
  // Last: the part's judgement, for a script at the bench to gate on.
  if (status == kExitDone && o.command == Command::Read && o.count && sink.printedOutside()) status = kExitOutside;
  streams.out().Finish();
  if (const std::uint64_t unprinted = streams.out().dropped())
    more.insert(0, ", not printed " + std::to_string(unprinted));
  events.With([&](RunEvents::State& s) {
    if (streams.out().failed() && !s.failed) {
      s.failed = true;
      s.failure = "the standard output's writer failed";
    }
    if (s.failed) {
      ConsoleError("%s; stopped", s.failure.c_str());
      status = kExitInternal;
    }
  });
  if (o.command == Command::Read || o.command == Command::Record) {
    PrintSummary(engine.stats(), more);
    if (o.stats) ConsoleDiagnostic(StatsLine(gauge.Summary()) + "\n");
    // A report not written ranks with a record not written.
    if (!o.report.empty() && !WriteReport(o, gauge, sink) &&
        (status == kExitDone || status == kExitBrokerRefused || status == kExitUnpublished || status == kExitOutside))
      status = kExitRecord;
  }
  streams.Finish();
  return status;
}

}  // namespace movra::cli
