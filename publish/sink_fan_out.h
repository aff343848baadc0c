// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <initializer_list>
#include <vector>

#include "reading_sink.h"

namespace movra::publish {

// Hands every event to each of several sinks, in the order given, on the
// engine's thread that raised it. Each sink keeps the rule of returning at once.
class SinkFanOut final : public IReadingSink {
 public:
  SinkFanOut(std::initializer_list<IReadingSink*> sinks) {
    for (IReadingSink* sink : sinks)
      if (sink) m_sinks.push_back(sink);
  }

  void OnReading(const ReadingEvent& reading, const History& history) override {
    for (IReadingSink* sink : m_sinks) sink->OnReading(reading, history);
  }
  void OnStale(bool stale, WallClock::time_point since) override {
    for (IReadingSink* sink : m_sinks) sink->OnStale(stale, since);
  }
  void OnPortLost() override {
    for (IReadingSink* sink : m_sinks) sink->OnPortLost();
  }
  void OnPortBack() override {
    for (IReadingSink* sink : m_sinks) sink->OnPortBack();
  }
  void OnLinkUp(const LinkSettings& link) override {
    for (IReadingSink* sink : m_sinks) sink->OnLinkUp(link);
  }
  void OnRecordLine(const RecordLineEvent& line) override {
    for (IReadingSink* sink : m_sinks) sink->OnRecordLine(line);
  }
  void OnRecordFailed(const std::string& path, const std::string& reason) override {
    for (IReadingSink* sink : m_sinks) sink->OnRecordFailed(path, reason);
  }
  void OnWorkerFailed(const char* worker, const std::string& what) override {
    for (IReadingSink* sink : m_sinks) sink->OnWorkerFailed(worker, what);
  }

 private:
  std::vector<IReadingSink*> m_sinks;
};

}  // namespace movra::publish
