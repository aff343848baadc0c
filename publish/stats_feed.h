// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <atomic>
#include <cstdint>

#include "gauge.h"
#include "gauge_json.h"
#include "mqtt_publisher.h"
#include "reading_sink.h"

namespace movra::publish {

// The gauge's statistics to PREFIX/stats, retained, each time the count of
// readings it took reaches a multiple of every, and once more at the end
// for those since. Fed after the sink that feeds the gauge.
class StatsFeed final : public IReadingSink {
 public:
  StatsFeed(const gauge::Gauge& gauge, MqttPublisher& publisher, std::uint64_t every, PublishFeed feed)
      : m_gauge(gauge), m_publisher(publisher), m_every(every), m_feed(feed) {}

  void OnReading(const ReadingEvent&, const History&) override {
    if (m_feed == PublishFeed::Readings) Look();
  }
  void OnRecordLine(const RecordLineEvent&) override {
    if (m_feed == PublishFeed::RecordLines) Look();
  }
  // After the last event.
  void PublishLast() {
    const gauge::GaugeSummary s = m_gauge.Summary();
    if (s.count != m_sent.load()) Send(s);
  }

 private:
  void Look() {
    const gauge::GaugeSummary s = m_gauge.Summary();
    if (s.count != m_sent.load() && s.count % m_every == 0) Send(s);
  }
  void Send(const gauge::GaugeSummary& s) {
    m_sent.store(s.count);
    m_publisher.PublishRetained("stats", gauge::SummaryJson(s));
  }

  const gauge::Gauge& m_gauge;
  MqttPublisher& m_publisher;
  const std::uint64_t m_every;
  const PublishFeed m_feed;
  std::atomic<std::uint64_t> m_sent{0};  // the count last sent
};

}  // namespace movra::publish
