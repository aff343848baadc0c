// SPDX-License-Identifier: GPL-3.0-or-later
#include "mqtt_publisher.h"

#include <mosquitto.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <optional>
#include <random>

#ifndef _WIN32
#include <pthread.h>
#endif

namespace movra::publish {
namespace {

using SteadyClock = std::chrono::steady_clock;

std::string RandomClientId() {
  std::random_device random;
  std::uniform_int_distribution<int> digit(0, 15);
  std::string id = "movra-";
  for (int i = 0; i < 12; ++i) id += "0123456789abcdef"[digit(random)];
  return id;
}

// A failed libmosquitto call in words; errnoValue is errno right after it.
std::string Reason(int rc, int errnoValue) {
  std::string text = rc == MOSQ_ERR_ERRNO ? std::strerror(errnoValue) : mosquitto_strerror(rc);
  if (!text.empty() && text.back() == '.') text.pop_back();  // it stands in parentheses
  return text;
}

// Named for top -H and the benchmark.
void NameThread(const char* name) {
#ifdef __linux__
  pthread_setname_np(pthread_self(), name);
#else
  (void)name;
#endif
}

void BlockBrokenPipe() {
#ifdef SIGPIPE
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGPIPE);
  pthread_sigmask(SIG_BLOCK, &set, nullptr);
#endif
}

}  // namespace

MqttPublisher::MqttPublisher(PublisherSettings settings, PublisherMessage tell)
    : m_settings(std::move(settings)),
      m_tell(std::move(tell)),
      m_readingTopic(m_settings.broker.readingTopic()),
      m_statusTopic(m_settings.broker.statusTopic()),
      m_window(std::max<std::size_t>(1, std::min(kInFlightLimit, m_settings.queueLimit))) {}

MqttPublisher::~MqttPublisher() {
  Finish();
  if (m_client) mosquitto_destroy(m_client);
}

bool MqttPublisher::Start(std::string* error) {
  static std::once_flag libraryOnce;
  std::call_once(libraryOnce, [] { mosquitto_lib_init(); });
  auto fail = [&](const std::string& what, int rc) {
    *error = what + ": " + mosquitto_strerror(rc);
    return false;
  };

  if (m_settings.clientId.empty()) m_settings.clientId = RandomClientId();
  // A clean session: the broker keeps nothing for us between connections;
  // the queue here is what survives a broker's absence.
  m_client = mosquitto_new(m_settings.clientId.c_str(), true, this);
  if (!m_client) {
    *error = std::string("cannot create the MQTT client: ") + std::strerror(errno);
    return false;
  }
  // Publishes come from the feeder thread while the network thread runs the
  // loop: the library must take its locks and wake the loop for them.
  mosquitto_threaded_set(m_client, true);
  mosquitto_int_option(m_client, MOSQ_OPT_PROTOCOL_VERSION, MQTT_PROTOCOL_V311);
  mosquitto_int_option(m_client, MOSQ_OPT_SEND_MAXIMUM, static_cast<int>(m_window));
  mosquitto_connect_callback_set(m_client, &MqttPublisher::OnConnect);
  mosquitto_disconnect_callback_set(m_client, &MqttPublisher::OnDisconnect);
  mosquitto_publish_callback_set(m_client, &MqttPublisher::OnPublish);

  const std::string will = StatusPayload(LinkState::Offline, {}, {});
  int rc = mosquitto_will_set(m_client, m_statusTopic.c_str(), static_cast<int>(will.size()), will.data(), 1, true);
  if (rc != MOSQ_ERR_SUCCESS) return fail("cannot set the last will on " + m_statusTopic, rc);
  if (!m_settings.credentials.user.empty()) {
    rc = mosquitto_username_pw_set(m_client, m_settings.credentials.user.c_str(),
                                   m_settings.credentials.password.c_str());
    if (rc != MOSQ_ERR_SUCCESS) return fail("cannot use the user name", rc);
  }
  if (m_settings.broker.tls) {
    if (m_settings.caFile.empty()) {
      rc = mosquitto_int_option(m_client, MOSQ_OPT_TLS_USE_OS_CERTS, 1);
      if (rc != MOSQ_ERR_SUCCESS) return fail("cannot use the system's certificates", rc);
    } else {
      rc = mosquitto_tls_set(m_client, m_settings.caFile.c_str(), nullptr, nullptr, nullptr, nullptr);
      if (rc != MOSQ_ERR_SUCCESS) return fail("cannot use the CA file " + m_settings.caFile, rc);
    }
  }

  m_networkThread = std::thread([this] { NetworkLoop(); });
  m_feedThread = std::thread([this] { FeedLoop(); });
  return true;
}

void MqttPublisher::LinkUp(const LinkDescription& link) {
  std::lock_guard lock(m_mutex);
  m_link = link;
  if (!m_stale) {
    m_state = LinkState::Online;
    m_since = WallClock::now();
  }
  m_haveStatus = true;
  m_statusDirty = true;
  ++m_statusSerial;
  m_feedWake.notify_one();
}

void MqttPublisher::SetState(LinkState state, WallClock::time_point since) {
  std::lock_guard lock(m_mutex);
  m_stale = state == LinkState::NoAnswer;
  // Before LinkUp there is no link to speak of; after Finish, only offline.
  if (!m_haveStatus || m_closing || m_state == state) return;
  m_state = state;
  m_since = since;
  m_statusDirty = true;
  ++m_statusSerial;
  m_feedWake.notify_one();
}

void MqttPublisher::OnStale(bool stale, WallClock::time_point since) {
  SetState(stale ? LinkState::NoAnswer : LinkState::Online, since);
}

void MqttPublisher::OnPortLost() {
  // No reading can be current now; the readings' return brings "online".
  SetState(LinkState::NoAnswer, WallClock::now());
}

void MqttPublisher::OnReading(const ReadingEvent& reading, const History&) {
  if (m_settings.feed == PublishFeed::Readings) Enqueue({reading.time, reading.value, true});
}

void MqttPublisher::OnRecordLine(const RecordLineEvent& line) {
  if (m_settings.feed == PublishFeed::RecordLines) Enqueue({line.time, line.value, line.hasReading});
}

void MqttPublisher::Enqueue(const Entry& entry) {
  bool wake = false;
  {
    std::lock_guard lock(m_mutex);
    if (m_closing || m_accepted >= m_settings.eventLimit) return;
    ++m_accepted;
    // The feeder is woken for the first waiting message, which it gathers
    // with those after it, and when the gathering has to end.
    wake = m_waiting.empty() || m_waiting.size() + 1 == GatherLimit();
    if (Pending() < m_settings.queueLimit) {
      m_waiting.push_back(entry);
    } else {
      // Full: the oldest waiting message makes room. When all are in
      // flight (a bound below the window), the new one is the one dropped.
      ++m_dropped;
      if (!m_waiting.empty()) {
        m_waiting.pop_front();
        m_waiting.push_back(entry);
      }
      if (!m_dropSpell) {
        m_dropSpell = true;
        m_droppedAtSpell = m_dropped - 1;
        m_notes.push_back("MQTT: the queue is full (" + std::to_string(m_settings.queueLimit) +
                          " readings); dropping the oldest");
        m_feedWake.notify_one();
      }
    }
    wake = wake && CanSend();
  }
  if (wake) m_feedWake.notify_one();
}

std::size_t MqttPublisher::GatherLimit() const {
  // No more than the window takes at once, and never so many that a small
  // queue would overflow while the broker is there.
  return std::max<std::size_t>(1, std::min(m_window, m_settings.queueLimit / 2));
}

bool MqttPublisher::CanSend() const {
  if (!m_connected || m_blockedOn == m_connection) return false;
  return m_statusDirty || (!m_waiting.empty() && m_readingsInFlight < m_window);
}

void MqttPublisher::Acknowledged(std::uint64_t statusSerial) {
  m_lastProgress = SteadyClock::now();
  if (statusSerial) {
    m_statusAcked = std::max(m_statusAcked, statusSerial);
  } else {
    ++m_published;
    // The feeder waits on a full window only.
    if (m_readingsInFlight-- == m_window && !m_waiting.empty()) m_feedWake.notify_one();
    if (m_dropSpell && Pending() < m_settings.queueLimit && !m_closing) {
      m_dropSpell = false;
      m_notes.push_back("MQTT: " + std::to_string(m_dropped - m_droppedAtSpell) +
                        " of the oldest readings were dropped while the queue was full");
    }
  }
  m_progress.notify_all();
}

void MqttPublisher::FeedLoop() {
  NameThread("mqtt-feeder");
  std::unique_lock lock(m_mutex);
  for (;;) {
    m_feedWake.wait(lock, [this] { return m_stopFeed || !m_notes.empty() || CanSend(); });
    if (!m_notes.empty()) {
      std::vector<std::string> notes;
      notes.swap(m_notes);
      lock.unlock();
      if (m_tell)
        for (const std::string& note : notes) m_tell(note);
      lock.lock();
      continue;
    }
    if (m_stopFeed) return;
    if (SteadyClock::now() < m_caughtUp + m_settings.gather) {
      // Gather what comes in the meantime; Finish does not wait for it.
      m_feedWake.wait_until(lock, m_caughtUp + m_settings.gather,
                            [this] { return m_stopFeed || m_closing || m_waiting.size() >= GatherLimit(); });
      if (!CanSend()) continue;
    }

    std::uint64_t serial = 0;
    std::string payload;
    Entry entry;
    if (m_statusDirty) {
      m_statusDirty = false;
      serial = m_statusSerial;
      payload = StatusPayload(m_state, m_since, m_link);
    } else {
      entry = m_waiting.front();
      m_waiting.pop_front();
      ++m_readingsInFlight;
    }
    const std::uint64_t connection = m_connection;
    lock.unlock();

    if (!serial) payload = ReadingPayload(entry.time, entry.hasReading ? std::optional(entry.value) : std::nullopt);
    int mid = 0;
    const int rc = mosquitto_publish(m_client, &mid, serial ? m_statusTopic.c_str() : m_readingTopic.c_str(),
                                     static_cast<int>(payload.size()), payload.data(), 1, serial != 0);

    lock.lock();
    // A QoS 1 message the library took stays in its queue until the
    // broker acknowledges it, across reconnects; NO_CONN says only that it
    // could not go out yet.
    if (rc == MOSQ_ERR_SUCCESS || rc == MOSQ_ERR_NO_CONN) {
      if (m_earlyAcks.erase(mid)) Acknowledged(serial);
      else m_inFlight.emplace(mid, serial);
    } else {
      if (serial) {
        m_statusDirty = true;
      } else {
        --m_readingsInFlight;
        m_waiting.push_front(entry);
      }
      if (m_blockedOn != connection) m_notes.push_back(std::string("MQTT: cannot publish: ") + mosquitto_strerror(rc));
      m_blockedOn = connection;
    }
    // Caught up: the next message waits to be gathered with those after it.
    if (!CanSend() && m_waiting.empty()) m_caughtUp = SteadyClock::now();
  }
}

void MqttPublisher::NetworkLoop() {
  NameThread("mqtt-network");
  BlockBrokenPipe();
  const std::string where = m_settings.broker.text();
  auto delay = m_settings.retryFirst;
  bool everConnected = false;
  bool failing = false;  // told of the present spell of failed attempts
  for (;;) {
    {
      std::lock_guard lock(m_mutex);
      if (m_stopNetwork || m_refused) return;
    }
    int rc = mosquitto_connect_async(m_client, m_settings.broker.host.c_str(), m_settings.broker.port,
                                     m_settings.keepAliveS);
    int errnoValue = errno;
    bool sessionUp = false;
    if (rc == MOSQ_ERR_SUCCESS) {
      for (;;) {
        // Connected, the loop sleeps until a message, an acknowledgement or
        // the keepalive's ping (it shortens the wait for that itself);
        // before that, a second at a time, so a stop is seen.
        rc = mosquitto_loop(m_client, sessionUp && !m_stopNetwork ? m_settings.keepAliveS * 1000 : 1000, 1);
        errnoValue = errno;
        // The CONNACK was handled inside that call, and with it the library
        // queued the unacknowledged messages again: new ones may follow.
        if (m_justConnected.exchange(false)) {
          std::lock_guard lock(m_mutex);
          m_connected = true;
          ++m_connection;
          m_statusDirty = m_haveStatus;
          if (everConnected)
            m_notes.push_back("MQTT: connected to " + where + " again; " + std::to_string(Pending()) +
                              " readings queued");
          everConnected = true;
          sessionUp = true;
          failing = false;
          delay = m_settings.retryFirst;
          m_feedWake.notify_one();
        }
        if (rc != MOSQ_ERR_SUCCESS) break;
        // A DISCONNECT that cannot go out (a connect still pending) is not waited for.
        if (m_stopNetwork && SteadyClock::now() >= m_stopAt) break;
      }
    }

    std::unique_lock lock(m_mutex);
    m_connected = false;
    if (m_stopNetwork || m_refused) return;
    const std::string reason = Reason(rc, errnoValue);
    if (sessionUp) {
      m_notes.push_back("MQTT: lost the broker at " + where + " (" + reason + "); queueing readings");
    } else if (!failing) {
      m_notes.push_back("MQTT: cannot reach the broker at " + where + " (" + reason + "); retrying");
    }
    failing = true;
    m_feedWake.notify_one();
    m_networkWake.wait_for(lock, delay, [this] { return m_stopNetwork || m_retryNow; });
    m_retryNow = false;
    delay = std::min(delay * 2, m_settings.retryMax);
  }
}

void MqttPublisher::OnConnect(mosquitto*, void* self, int rc) {
  auto* p = static_cast<MqttPublisher*>(self);
  if (rc == 0) {
    p->m_justConnected = true;
    return;
  }
  // A refusal (bad user name or password, not authorised, ...) will not
  // change by trying again.
  std::lock_guard lock(p->m_mutex);
  p->m_refused = true;
  p->m_refusal = mosquitto_connack_string(rc);
  p->m_notes.push_back("MQTT: the broker at " + p->m_settings.broker.text() +
                       " refused the connection: " + p->m_refusal + "; readings are not published");
  p->m_feedWake.notify_one();
  p->m_progress.notify_all();
}

void MqttPublisher::OnDisconnect(mosquitto*, void* self, int) {
  auto* p = static_cast<MqttPublisher*>(self);
  std::lock_guard lock(p->m_mutex);
  p->m_connected = false;
}

void MqttPublisher::OnPublish(mosquitto*, void* self, int mid) {
  auto* p = static_cast<MqttPublisher*>(self);
  std::lock_guard lock(p->m_mutex);
  const auto it = p->m_inFlight.find(mid);
  if (it == p->m_inFlight.end()) {
    p->m_earlyAcks.insert(mid);
    return;
  }
  const std::uint64_t serial = it->second;
  p->m_inFlight.erase(it);
  p->Acknowledged(serial);
}

void MqttPublisher::Finish() {
  std::call_once(m_finishOnce, [this] {
    if (!m_networkThread.joinable()) return;  // never started
    std::unique_lock lock(m_mutex);
    m_closing = true;
    m_retryNow = !m_connected;  // one more attempt now, not at the end of a long backoff
    m_networkWake.notify_all();
    m_feedWake.notify_one();  // what it is gathering goes now
    m_lastProgress = SteadyClock::now();
    auto quiet = [this] { return SteadyClock::now() >= m_lastProgress + m_settings.endQuiet; };
    while (!m_refused && Pending() > 0 && !quiet())
      m_progress.wait_until(lock, m_lastProgress + m_settings.endQuiet);

    // Without a connection now the broker hears "offline" from the last
    // will, or has heard it; there is no acknowledgement to wait for.
    if (!m_refused && m_connected) {
      m_state = LinkState::Offline;
      m_haveStatus = true;
      m_statusDirty = true;
      const std::uint64_t offline = ++m_statusSerial;
      m_lastProgress = SteadyClock::now();
      m_feedWake.notify_one();
      while (m_statusAcked < offline && !m_refused && !quiet())
        m_progress.wait_until(lock, m_lastProgress + m_settings.endQuiet);
    }
    m_stopFeed = true;
    m_feedWake.notify_one();
    lock.unlock();
    m_feedThread.join();

    mosquitto_disconnect(m_client);
    lock.lock();
    m_stopAt = SteadyClock::now() + std::chrono::seconds(1);
    m_stopNetwork = true;
    m_networkWake.notify_all();
    lock.unlock();
    m_networkThread.join();
  });
}

PublisherStats MqttPublisher::stats() const {
  std::lock_guard lock(m_mutex);
  return {m_published, Pending(), m_dropped, m_connected, m_refused};
}

std::string MqttPublisher::refusal() const {
  std::lock_guard lock(m_mutex);
  return m_refusal;
}

}  // namespace movra::publish
