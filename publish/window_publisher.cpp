// SPDX-License-Identifier: GPL-3.0-or-later
#include "window_publisher.h"

#include "sink_fan_out.h"
#include "stats_feed.h"

namespace movra::publish {

// Passes the engine's events to a publisher that can be switched while they arrive. Start builds a
// Live, starts its publisher, replays the remembered link and stale state, and only then makes it
// current; each event copies the shared pointer under m_mutex and is delivered with the mutex
// free. Stop takes the Live out and Retire finishes it on its own thread, which the destructor
// joins. A worker still holding a Live that was switched off keeps it alive until its call
// returns.
struct WindowPublisher::Live {
  std::string host;
  // The order matters: stats refers to the publisher and sinks points to both, and members are
  // destroyed last to first.
  std::unique_ptr<MqttPublisher> publisher;
  std::unique_ptr<StatsFeed> stats;
  std::unique_ptr<SinkFanOut> sinks;
};

WindowPublisher::WindowPublisher(const gauge::Gauge* gauge, std::uint64_t statsEvery)
    : m_statsEvery(statsEvery), m_gauge(gauge) {}

WindowPublisher::~WindowPublisher() {
  Stop();
  std::vector<std::thread> ending;
  {
    std::lock_guard lock(m_mutex);
    ending.swap(m_ending);
  }
  // Joined with the mutex free, since a Finish can take long. A std::thread destroyed unjoined
  // would end the program.
  for (std::thread& t : ending) t.join();
}

// Counts from the next Start: a Live already running keeps the gauge it was built with.
void WindowPublisher::SetGauge(const gauge::Gauge* gauge) {
  std::lock_guard lock(m_mutex);
  m_gauge = gauge;
}

void WindowPublisher::SetRecording(std::function<bool()> recording) {
  std::lock_guard lock(m_mutex);
  m_recording = std::move(recording);
}

bool WindowPublisher::Recording() const {
  std::lock_guard lock(m_mutex);
  // Called with m_mutex held, so the function must be quick and must not call back into this
  // object, which would deadlock.
  return m_recording && m_recording();
}

bool WindowPublisher::Start(PublisherSettings settings, std::string* error) {
  Stop();
  const gauge::Gauge* gauge;
  std::optional<LinkSettings> link;
  bool stale;
  WallClock::time_point staleSince;
  {
    std::lock_guard lock(m_mutex);
    gauge = m_gauge;
    link = m_link;
    stale = m_stale;
    staleSince = m_staleSince;
  }
  auto live = std::make_shared<Live>();
  live->host = settings.broker.host;
  // Overrides the caller's choice: OnReading decides here whether readings or the record's lines
  // go out.
  settings.feed = PublishFeed::AsPassed;
  settings.toleranceOf = gauge;
  live->publisher = std::make_unique<MqttPublisher>(settings);
  // A statsEvery of 0 means no statistics, and also keeps StatsFeed from taking a count modulo 0.
  // With 20 they go out at counts 20, 40 and so on.
  if (gauge && m_statsEvery)
    live->stats = std::make_unique<StatsFeed>(*gauge, *live->publisher, m_statsEvery, PublishFeed::Readings);
  // The fan-out drops a null stats; otherwise the publisher gets each event before the statistics
  // do.
  live->sinks = std::make_unique<SinkFanOut>(std::initializer_list<IReadingSink*>{live->publisher.get(), live->stats.get()});
  if (!live->publisher->Start(error)) {
    Retire(std::move(live));
    return false;
  }
  // The link goes first, then its staleness. After a lost port m_link is still set and m_stale is
  // true, so the new publisher hears both.
  if (link) {
    live->publisher->OnLinkUp(*link);
    if (stale) live->publisher->OnStale(true, staleSince);
  }
  std::lock_guard lock(m_mutex);
  m_live = std::move(live);
  return true;
}

void WindowPublisher::Stop() {
  std::shared_ptr<Live> live;
  {
    std::lock_guard lock(m_mutex);
    live.swap(m_live);
  }
  // Outside the lock above, because Retire locks m_mutex itself and the mutex isn't recursive.
  if (live) Retire(std::move(live));
}

void WindowPublisher::Retire(std::shared_ptr<Live> live) {
  // The last statistics are read here, on the caller's thread, while the
  // caller still holds the gauge; the ending thread may outlive it.
  if (live->stats) live->stats->PublishLast();
  // The thread holds the Live itself and nothing of this object, so the publisher lasts until
  // Finish returns.
  std::thread ending([live = std::move(live)] { live->publisher->Finish(); });
  std::lock_guard lock(m_mutex);
  m_ending.push_back(std::move(ending));
}

std::shared_ptr<WindowPublisher::Live> WindowPublisher::Current() const {
  std::lock_guard lock(m_mutex);
  return m_live;
}

WindowPublisher::State WindowPublisher::state() const {
  State s;
  const std::shared_ptr<Live> live = Current();
  if (!live) return s;
  s.on = true;
  s.host = live->host;
  s.refusal = live->publisher->refusal();
  s.stats = live->publisher->stats();
  return s;
}

void WindowPublisher::OnReading(const ReadingEvent& reading, const History& history) {
  const auto live = Current();
  if (!live) return;
  // The gauge takes the readings while recording too, so its statistics
  // go on; the readings themselves reach the broker as the record's lines.
  if (!Recording()) live->sinks->OnReading(reading, history);
  else if (live->stats) live->stats->OnReading(reading, history);
}

void WindowPublisher::OnStale(bool stale, WallClock::time_point since) {
  {
    std::lock_guard lock(m_mutex);
    m_stale = stale;
    m_staleSince = since;
  }
  if (const auto live = Current()) live->sinks->OnStale(stale, since);
}

// Remembered as stale from now, for a publisher started later; only OnStale(false) clears it, not
// OnPortBack.
void WindowPublisher::OnPortLost() {
  {
    std::lock_guard lock(m_mutex);
    m_stale = true;
    m_staleSince = WallClock::now();
  }
  if (const auto live = Current()) live->sinks->OnPortLost();
}

void WindowPublisher::OnPortBack() {
  if (const auto live = Current()) live->sinks->OnPortBack();
}

void WindowPublisher::OnLinkUp(const LinkSettings& link) {
  {
    std::lock_guard lock(m_mutex);
    m_link = link;
  }
  if (const auto live = Current()) live->sinks->OnLinkUp(link);
}

// The statistics get the line too but ignore it: their feed is Readings, so they look at the gauge
// only in OnReading.
void WindowPublisher::OnRecordLine(const RecordLineEvent& line) {
  if (const auto live = Current()) live->sinks->OnRecordLine(line);
}

}  // namespace movra::publish
