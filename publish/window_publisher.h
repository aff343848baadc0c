// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "gauge.h"
#include "mqtt_publisher.h"
#include "reading_sink.h"

namespace movra::publish {

// The window's publishing: the engine feeds this sink for the window's
// whole life, and the operator turns the MqttPublisher behind it (the one
// movra-cli uses, with its outbox, journal and statistics feed) on, off or
// to another broker while the engine runs. The engine's workers take the
// publisher under a short lock and hand it the event; a publisher switched
// off ends (Finish: the queue drained while the broker answers, then
// "offline") on a thread of its own, so that a broker that is away never
// holds the window. The last link and stale state are handed to a
// publisher that starts while the link is up, so its status is the link's.
class WindowPublisher final : public IReadingSink {
 public:
  // The gauge the window's other sink feeds, for PREFIX/stats; null: none.
  explicit WindowPublisher(const gauge::Gauge* gauge = nullptr, std::uint64_t statsEvery = 20);
  ~WindowPublisher() override;  // ends what publishes, and waits for every end under way
  WindowPublisher(const WindowPublisher&) = delete;
  WindowPublisher& operator=(const WindowPublisher&) = delete;

  void SetGauge(const gauge::Gauge* gauge);
  // Whether the window records now (the engine's flag; called on the
  // engine's workers). While it does, the record's lines are published in
  // place of the readings, as movra-cli record publishes them.
  void SetRecording(std::function<bool()> recording);
  // From now on as settings say, what was published before ended apart;
  // false with why when the settings cannot be used (nothing publishes then).
  bool Start(PublisherSettings settings, std::string* error);
  // Nothing published from now on; what was ends apart. Called while the
  // gauge given lives: its last statistics are read before this returns.
  void Stop();

  struct State {
    bool on = false;
    std::string host;     // the broker's, as its URL names it
    std::string refusal;  // the broker's words when it refused
    PublisherStats stats;
  };
  State state() const;

  void OnReading(const ReadingEvent& reading, const History& history) override;
  void OnStale(bool stale, WallClock::time_point since) override;
  void OnPortLost() override;
  void OnPortBack() override;
  void OnLinkUp(const LinkSettings& link) override;
  void OnRecordLine(const RecordLineEvent& line) override;

 private:
  struct Live;
  std::shared_ptr<Live> Current() const;
  bool Recording() const;
  void Retire(std::shared_ptr<Live> live);  // m_mutex not held

  const std::uint64_t m_statsEvery;
  mutable std::mutex m_mutex;  // guards what follows
  const gauge::Gauge* m_gauge;
  std::function<bool()> m_recording;
  std::shared_ptr<Live> m_live;
  std::optional<LinkSettings> m_link;  // up since
  bool m_stale = false;
  WallClock::time_point m_staleSince{};
  std::vector<std::thread> m_ending;  // Finish of what was switched off
};

}  // namespace movra::publish
