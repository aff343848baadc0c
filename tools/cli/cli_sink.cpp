// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli_sink.h"

#include <algorithm>
#include <string_view>

#include "console.h"
#include "run_events.h"
#include "standard_stream.h"

namespace movra::cli {

// Prints the readings that m_events accepts, with a judgement when the gauge gives one, and turns
// port, record and worker trouble into console messages or run events. m_feed decides whether
// printed readings or record lines go into the gauge, so one run never feeds it both. What is fed
// can also be kept for a report, up to m_keepMost, under a mutex that the getters share.
void CliSink::OnReading(const ReadingEvent& reading, const History&) {
  if (!m_events.Reading(reading.text)) return;
  // After the events lock: the output's own lock is all it takes.
  if (m_feed == GaugeFeed::PrintedReadings) {
    const auto judgement = m_gauge.AddReading(reading.value);
    if (m_keepMost) Keep(reading.time, reading.value, judgement);
    if (judgement) {
      if (*judgement != gauge::Judgement::Within) m_printedOutside.store(true);
      // Put together on the stack: a reading and its judgement are some 20 bytes.
      const std::string_view name = gauge::JudgementName(*judgement);
      char line[64];
      // The 1 is the space between them: a 9-character reading and a 6-character name need 16 of
      // the 64 bytes. Only a longer pair pays for a heap string.
      if (reading.text.size() + 1 + name.size() <= sizeof line) {
        char* end = std::copy(reading.text.begin(), reading.text.end(), line);
        *end++ = ' ';
        end = std::copy(name.begin(), name.end(), end);
        m_out.Put(std::string_view(line, static_cast<std::size_t>(end - line)));
      } else {
        m_out.Put(reading.text + " " + std::string(name));
      }
      return;
    }
  }
  m_out.Put(reading.text);
}

void CliSink::OnRecordLine(const RecordLineEvent& line) {
  if (m_feed != GaugeFeed::RecordLines || !line.hasReading) return;
  const auto judgement = m_gauge.AddReading(line.value);
  if (m_keepMost) Keep(line.time, line.value, judgement);
}

void CliSink::Keep(WallClock::time_point time, double value, std::optional<gauge::Judgement> judgement) {
  std::lock_guard lock(m_keptMutex);
  // With a limit of 3, the fourth reading raises m_unkept and is dropped, so the kept ones are the
  // earliest.
  if (m_kept.size() >= m_keepMost) {
    ++m_unkept;
    return;
  }
  // The size is taken before the element goes in, so numbering starts at 1.
  m_kept.push_back({m_kept.size() + 1, time, value, judgement});
}

std::vector<gauge::TakenReading> CliSink::keptReadings() const {
  std::lock_guard lock(m_keptMutex);
  return m_kept;
}

std::uint64_t CliSink::unkeptReadings() const {
  std::lock_guard lock(m_keptMutex);
  return m_unkept;
}

void CliSink::OnPortLost() {
  ConsoleError("lost port %s; no readings (-999.000000) until it is back", m_port.c_str());
}

void CliSink::OnPortBack() { ConsoleError("port %s is back; readings continue", m_port.c_str()); }

void CliSink::OnRecordFailed(const std::string&, const std::string& reason) { m_events.RecordFailed(reason); }

void CliSink::OnWorkerFailed(const char* worker, const std::string& what) {
  m_events.WorkerFailed(std::string("the ") + worker + " worker failed: " + what);
}

}  // namespace movra::cli
