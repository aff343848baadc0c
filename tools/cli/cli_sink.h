// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "gauge.h"
#include "taken_readings.h"
#include "reading_sink.h"

namespace movra::cli {

class RunEvents;
class StandardStream;

// What the gauge is fed: what read prints, or the lines record writes
// that carry a reading (never the marker), so that the statistics are of
// what the operator sees or the file holds; or nothing, when no judgement,
// statistics line, report or publisher reads it (GaugeFeedFor).
enum class GaugeFeed { PrintedReadings, RecordLines, Nothing };

// Hands readings to standard output as the window's display shows them,
// with their judgement when the gauge has a limit, from the polling
// thread; tells the operator and the run's main thread about the port, the
// record and a worker that failed.
class CliSink final : public IReadingSink {
 public:
  CliSink(RunEvents& events, StandardStream& out, std::string port, gauge::Gauge& gauge, GaugeFeed feed)
      : m_events(events), m_out(out), m_port(std::move(port)), m_gauge(gauge), m_feed(feed) {}

  void OnReading(const ReadingEvent& reading, const History& history) override;
  void OnRecordLine(const RecordLineEvent& line) override;
  void OnPortLost() override;
  void OnPortBack() override;
  void OnRecordFailed(const std::string& path, const std::string& reason) override;
  void OnWorkerFailed(const char* worker, const std::string& what) override;

  // A printed reading was judged below or above the tolerance.
  bool printedOutside() const { return m_printedOutside.load(); }

  // For --report: the readings the gauge is fed, in order with their time
  // and judgement, the first `most` of them; the rest only counted.
  void KeepReadings(std::size_t most) { m_keepMost = most; }
  std::vector<gauge::TakenReading> keptReadings() const;
  std::uint64_t unkeptReadings() const;

 private:
  RunEvents& m_events;
  StandardStream& m_out;
  std::string m_port;
  gauge::Gauge& m_gauge;
  const GaugeFeed m_feed;
  std::atomic<bool> m_printedOutside{false};
  void Keep(WallClock::time_point time, double value, std::optional<gauge::Judgement> judgement);
  std::size_t m_keepMost = 0;
  mutable std::mutex m_keptMutex;  // guards the two below
  std::vector<gauge::TakenReading> m_kept;
  std::uint64_t m_unkept = 0;
};

}  // namespace movra::cli
