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
  // libmosquitto 2.0 has no words for its keepalive's end.
  if (rc == MOSQ_ERR_KEEPALIVE) return "no answer within the keepalive";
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

// libmosquitto keeps the keepalive in whole seconds, and only when
// mosquitto_loop_misc is called. Called at least every quarter of it, it
// sends its PINGREQ at most keepalive + 1 + keepalive / 4 s after the last
// packet out (13.5 s for 10 s), inside the 1.5 times the keepalive after
// which the broker gives the connection up.
std::chrono::milliseconds MiscInterval(int keepAliveS) {
  return std::chrono::milliseconds(std::max(1000, keepAliveS * 250));
}

// Rounded up: a wait that ended just before its deadline would wait again.
int TimeoutMs(SteadyClock::time_point now, SteadyClock::time_point deadline) {
  if (deadline <= now) return 0;
  return static_cast<int>(std::chrono::ceil<std::chrono::milliseconds>(deadline - now).count());
}

}  // namespace

MqttPublisher::MqttPublisher(PublisherSettings settings, PublisherMessage tell, PublisherMessage failed)
    : m_settings(std::move(settings)),
      m_tell(std::move(tell)),
      m_failed(std::move(failed)),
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
  if (!m_wait.Open(error)) return false;

  if (m_settings.clientId.empty()) m_settings.clientId = RandomClientId();
  // A clean session: the broker keeps nothing for us between connections;
  // the queue here is what survives a broker's absence.
  m_client = mosquitto_new(m_settings.clientId.c_str(), true, this);
  if (!m_client) {
    *error = std::string("cannot create the MQTT client: ") + std::strerror(errno);
    return false;
  }
  // Not threaded (mosquitto_threaded_set): the network thread alone calls
  // the library, so a publish writes to the socket at once.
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
    m_tls = TlsContext::Create(m_settings.broker.host, m_settings.caFile, error);
    if (!m_tls) return false;
    // As it stands: libmosquitto's defaults would load CAs of their own and
    // put their own check of the certificate in place of ours.
    rc = mosquitto_void_option(m_client, MOSQ_OPT_SSL_CTX, m_tls->handle());
    if (rc == MOSQ_ERR_SUCCESS) rc = mosquitto_int_option(m_client, MOSQ_OPT_SSL_CTX_WITH_DEFAULTS, 0);
    if (rc != MOSQ_ERR_SUCCESS) return fail("cannot use TLS", rc);
  }

  m_networkThread = std::thread([this] {
    // The last line of defence: nothing below throws by design, but an
    // exception must end the publishing, not the process.
    try {
      NetworkLoop();
    } catch (const std::exception& e) {
      NetworkFailed(e.what());
    } catch (...) {
      NetworkFailed("an exception of unknown type");
    }
  });
  return true;
}

void MqttPublisher::NetworkFailed(const std::string& what) {
  const std::string text = "MQTT: the publisher's network thread failed: " + what;
  {
    std::lock_guard lock(m_mutex);
    m_networkFailed = true;
    m_closing = true;
    m_problem = what;
  }
  m_progress.notify_all();
  if (m_failed) m_failed(text);
}

bool MqttPublisher::RaiseWake() {
  if (m_wakeRaised) return false;
  m_wakeRaised = true;
  return true;
}

void MqttPublisher::LinkUp(const LinkDescription& link) {
  bool wake = false;
  {
    std::lock_guard lock(m_mutex);
    m_link = link;
    if (!m_stale) {
      m_state = LinkState::Online;
      m_since = WallClock::now();
    }
    m_haveStatus = true;
    m_statusDirty = true;
    ++m_statusSerial;
    // Unconnected, the status goes with the connection.
    wake = m_connected && RaiseWake();
  }
  if (wake) m_wait.Wake();
}

void MqttPublisher::SetState(LinkState state, WallClock::time_point since) {
  bool wake = false;
  {
    std::lock_guard lock(m_mutex);
    m_stale = state == LinkState::NoAnswer;
    // Before LinkUp there is no link to speak of; after Finish, only offline.
    if (!m_haveStatus || m_closing || m_state == state) return;
    m_state = state;
    m_since = since;
    m_statusDirty = true;
    ++m_statusSerial;
    wake = m_connected && RaiseWake();
  }
  if (wake) m_wait.Wake();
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
    const bool first = m_waiting.empty();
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
        wake = true;
      }
    }
    // The network thread looks at the queue by itself at the end of a
    // gathering: it is woken for the first message while it is idle, and
    // when a gathering is full.
    wake = wake || (first && m_wakeOnFirst) || (m_gathering && m_waiting.size() == GatherLimit());
    wake = wake && RaiseWake();
  }
  if (wake) m_wait.Wake();
}

std::size_t MqttPublisher::GatherLimit() const {
  // No more than the window takes at once, and never so many that a small
  // queue would overflow while the broker is there.
  return std::max<std::size_t>(1, std::min(m_window, m_settings.queueLimit / 2));
}

void MqttPublisher::Acknowledged(std::uint64_t statusSerial) {
  m_lastProgress = SteadyClock::now();
  if (statusSerial) {
    m_statusAcked = std::max(m_statusAcked, statusSerial);
  } else {
    ++m_published;
    if (--m_readingsInFlight == 0) m_draining = false;
    if (m_dropSpell && Pending() < m_settings.queueLimit && !m_closing) {
      m_dropSpell = false;
      m_notes.push_back("MQTT: " + std::to_string(m_dropped - m_droppedAtSpell) +
                        " of the oldest readings were dropped while the queue was full");
    }
  }
  m_progress.notify_all();
}

void MqttPublisher::TellNotes(std::vector<std::string>& notes) {
  if (m_tell)
    for (const std::string& note : notes) m_tell(note);
  notes.clear();
}

void MqttPublisher::Send(std::unique_lock<std::mutex>& lock, SteadyClock::time_point now) {
  if (!m_connected || m_blockedOn == m_connection) return;
  std::uint64_t serial = 0;
  std::string status;
  if (m_statusDirty) {
    m_statusDirty = false;
    serial = m_statusSerial;
    status = StatusPayload(m_state, m_since, m_link);
  }
  m_batch.clear();
  const bool gathered = m_closing || now >= m_caughtUp + m_settings.gather || m_waiting.size() >= GatherLimit();
  if (gathered && m_readingsInFlight < m_window) {
    const auto end = m_waiting.begin() + static_cast<std::ptrdiff_t>(
                                             std::min(m_waiting.size(), m_window - m_readingsInFlight));
    m_batch.assign(m_waiting.begin(), end);
    m_waiting.erase(m_waiting.begin(), end);
    m_readingsInFlight += m_batch.size();
  }
  // Left behind by the window: a backlog. What comes while the lock is
  // down below is new, and waits to be gathered.
  const bool backlog = !m_waiting.empty();
  if (!serial && m_batch.empty()) return;
  lock.unlock();

  // A QoS 1 message the library took stays in its queue until the broker
  // acknowledges it, across reconnects; NO_CONN says only that it could
  // not go out yet.
  auto taken = [](int rc) { return rc == MOSQ_ERR_SUCCESS || rc == MOSQ_ERR_NO_CONN; };
  int rc = MOSQ_ERR_SUCCESS;
  if (serial) {
    int mid = 0;
    rc = mosquitto_publish(m_client, &mid, m_statusTopic.c_str(), static_cast<int>(status.size()), status.data(), 1,
                           true);
    if (taken(rc)) m_inFlight.emplace(mid, serial);
  }
  const bool statusRefused = serial && !taken(rc);
  std::size_t sent = 0;
  while (taken(rc) && sent < m_batch.size()) {
    const Entry& entry = m_batch[sent];
    const std::string payload =
        ReadingPayload(entry.time, entry.hasReading ? std::optional(entry.value) : std::nullopt);
    int mid = 0;
    rc = mosquitto_publish(m_client, &mid, m_readingTopic.c_str(), static_cast<int>(payload.size()), payload.data(),
                           1, false);
    if (!taken(rc)) break;
    m_inFlight.emplace(mid, 0);
    ++sent;
  }

  lock.lock();
  if (!taken(rc)) {
    if (statusRefused) m_statusDirty = true;
    // What the library did not take goes back to the front, in its order.
    m_waiting.insert(m_waiting.begin(), m_batch.begin() + static_cast<std::ptrdiff_t>(sent), m_batch.end());
    m_readingsInFlight -= m_batch.size() - sent;
    m_notes.push_back(std::string("MQTT: cannot publish: ") + mosquitto_strerror(rc));
    m_blockedOn = m_connection;
  }
  if (sent > 0) {
    // Caught up: the next messages wait to be gathered with those after
    // them. Else the window holds them back until acknowledgements come.
    if (!backlog && sent == m_batch.size()) m_caughtUp = now;
    else m_draining = true;
  }
}

void MqttPublisher::NetworkLoop() {
  NameThread("mqtt-network");
  BlockBrokenPipe();
  const std::string where = m_settings.broker.text();
  auto delay = m_settings.retryFirst;
  bool failing = false;  // told of the present spell of failed attempts
  std::vector<std::string> notes;
  for (;;) {
    bool accepted = false;
    int errnoValue = 0;
    m_tlsError.clear();
    if (m_tls) mosquitto_log_callback_set(m_client, &MqttPublisher::OnLog);
    const int rc = RunConnection(&accepted, &errnoValue);
    const std::string reason = EndReason(rc, errnoValue);
    bool stop = false;
    {
      std::lock_guard lock(m_mutex);
      m_connected = false;
      m_wakeOnFirst = false;
      m_gathering = false;
      stop = m_stopNetwork;
      if (accepted) {
        failing = false;
        delay = m_settings.retryFirst;
      }
      if (!stop && !m_refused) {
        m_problem = reason;
        if (accepted) {
          m_notes.push_back("MQTT: lost the broker at " + where + " (" + reason + "); queueing readings");
        } else if (!failing) {
          m_notes.push_back("MQTT: cannot reach the broker at " + where + " (" + reason + "); retrying");
        }
        failing = true;
      }
      notes.swap(m_notes);
    }
    TellNotes(notes);
    if (stop || !WaitToRetry(delay)) return;
    delay = std::min(delay * 2, m_settings.retryMax);
  }
}

std::string MqttPublisher::EndReason(int rc, int errnoValue) {
  if (m_tls) {
    const std::string certificate = m_tls->TakeCertificateProblem();
    if (!certificate.empty()) return "TLS: " + certificate;
    if (!m_tlsError.empty()) return "TLS: " + m_tlsError;
  }
  return Reason(rc, errnoValue);
}

bool MqttPublisher::WaitToRetry(std::chrono::milliseconds delay) {
  const auto until = SteadyClock::now() + delay;
  std::vector<std::string> notes;
  bool woken = false;
  for (;;) {
    bool retry = false, refused = false;
    const auto now = SteadyClock::now();
    {
      std::lock_guard lock(m_mutex);
      if (woken) m_wakeRaised = false;
      if (m_stopNetwork) return false;
      // Refused, it tries no more; it stays to tell the workers' notes.
      refused = m_refused;
      retry = !refused && (m_retryNow || now >= until);
      if (retry) m_retryNow = false;
      notes.swap(m_notes);
    }
    TellNotes(notes);
    if (retry) return true;
    woken = m_wait.Wait(-1, false, false, refused ? -1 : TimeoutMs(now, until)).woken;
  }
}

int MqttPublisher::RunConnection(bool* accepted, int* errnoValue) {
  errno = 0;
  int rc = mosquitto_connect_async(m_client, m_settings.broker.host.c_str(), m_settings.broker.port,
                                   m_settings.keepAliveS);
  *errnoValue = errno;
  if (rc != MOSQ_ERR_SUCCESS) return rc;
  // With TLS it writes the handshake's first message at once, and a connect
  // refused on the spot (a loopback port) leaves its error here alone.
  const int connectErrno = *errnoValue;

  const auto miscEvery = MiscInterval(m_settings.keepAliveS);
  auto nextMisc = SteadyClock::now() + miscEvery;
  std::optional<SteadyClock::time_point> stopAt;
  std::vector<std::string> notes;
  bool woken = false;
  bool reached = false;  // the TCP connection is made
  for (;;) {
    const auto now = SteadyClock::now();
    auto deadline = nextMisc;
    bool forInput = true;
    bool stop = false, connected = false;
    {
      std::unique_lock lock(m_mutex);
      if (woken) m_wakeRaised = false;
      // The CONNACK was handled in the last read, and with it the library
      // queued the unacknowledged messages again: new ones may follow.
      if (m_justConnected) {
        m_justConnected = false;
        // libmosquitto formats every message it would log while a log
        // callback is set: only the handshake's are wanted.
        if (m_tls) mosquitto_log_callback_set(m_client, nullptr);
        m_connected = true;
        m_everConnected = true;
        ++m_connection;
        *accepted = true;
        m_statusDirty = m_haveStatus;
        if (m_connection > 1)
          m_notes.push_back("MQTT: connected to " + m_settings.broker.text() + " again; " +
                            std::to_string(Pending()) + " readings queued");
      }
      stop = m_stopNetwork;
      connected = m_connected;
      if (!stop) Send(lock, now);

      const bool canSend = m_connected && m_blockedOn != m_connection;
      const bool gathering = !stop && canSend && !m_closing && now < m_caughtUp + m_settings.gather;
      if (gathering) deadline = std::min(deadline, m_caughtUp + m_settings.gather);
      // The acknowledgements of the batch just sent are read when the next
      // one goes, in the same wake-up; not when the window holds messages
      // back, nor when the messages in flight and a full gathering would
      // fill the queue (a worker would drop the newest).
      forInput = !gathering || m_draining || m_readingsInFlight + GatherLimit() > m_settings.queueLimit;
      m_gathering = gathering;
      m_wakeOnFirst = !stop && canSend && !gathering && m_waiting.empty() && m_readingsInFlight < m_window;
      notes.swap(m_notes);
    }
    TellNotes(notes);

    if (stop) {
      if (!stopAt) {
        // A DISCONNECT that cannot go out (a connect still pending) is not
        // waited for; one that can is written at once.
        stopAt = now + std::chrono::seconds(1);
        mosquitto_disconnect(m_client);
        if (!connected) return MOSQ_ERR_SUCCESS;
      }
      if (now >= *stopAt) return MOSQ_ERR_SUCCESS;
      deadline = std::min(deadline, *stopAt);
    }
    const int socket = mosquitto_socket(m_client);
    if (socket < 0) return MOSQ_ERR_NO_CONN;

    const WaitResult ready = m_wait.Wait(socket, forInput, mosquitto_want_write(m_client), TimeoutMs(now, deadline));
    woken = ready.woken;
    // libmosquitto's TLS takes a connect that failed for one still under
    // way, and would be called again and again on a socket that is always
    // ready: a refused or unreachable broker is told by the socket itself.
    if (!reached && (ready.readable || ready.writable)) {
      const int error = NetworkWait::ConnectError(socket);
      if (error != 0) {
        const bool taken = error == ENOTCONN && connectErrno != 0 && connectErrno != EINPROGRESS &&
                           connectErrno != EAGAIN && connectErrno != EWOULDBLOCK;
        *errnoValue = taken ? connectErrno : error;
        return MOSQ_ERR_ERRNO;
      }
      reached = true;
    }
    // libmosquitto ends its read and write loops early on an EAGAIN left in
    // errno (by its own wake byte to a socket pair nobody reads, say): clear,
    // one call takes all that waits. Its read also takes the TLS handshake
    // on, which may wait for the socket to be writable; its write does not.
    if (ready.readable || !forInput || (ready.writable && !connected)) {
      errno = 0;
      rc = mosquitto_loop_read(m_client, 1);
    }
    if (rc == MOSQ_ERR_SUCCESS && ready.writable && mosquitto_socket(m_client) >= 0) {
      errno = 0;
      rc = mosquitto_loop_write(m_client, 1);
    }
    if (rc == MOSQ_ERR_SUCCESS) rc = mosquitto_loop_misc(m_client);
    if (rc != MOSQ_ERR_SUCCESS) {
      *errnoValue = errno;
      return rc;
    }
    nextMisc = SteadyClock::now() + miscEvery;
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
  p->m_progress.notify_all();
}

void MqttPublisher::OnLog(mosquitto*, void* self, int level, const char* text) {
  // "OpenSSL Error[0]: error:0A00010B:SSL routines::wrong version number":
  // the first of an attempt, in OpenSSL's words after the last ':'.
  auto* p = static_cast<MqttPublisher*>(self);
  const std::string_view line = text ? text : "";
  if (level != MOSQ_LOG_ERR || !p->m_tlsError.empty() || !line.starts_with("OpenSSL Error")) return;
  p->m_tlsError = std::string(line.substr(line.rfind(':') + 1));
}

void MqttPublisher::OnDisconnect(mosquitto*, void* self, int) {
  auto* p = static_cast<MqttPublisher*>(self);
  std::lock_guard lock(p->m_mutex);
  p->m_connected = false;
}

void MqttPublisher::OnPublish(mosquitto*, void* self, int mid) {
  auto* p = static_cast<MqttPublisher*>(self);
  const auto it = p->m_inFlight.find(mid);
  if (it == p->m_inFlight.end()) return;
  const std::uint64_t serial = it->second;
  p->m_inFlight.erase(it);
  // The library reads on while errno does not say EAGAIN.
  const int savedErrno = errno;
  {
    std::lock_guard lock(p->m_mutex);
    p->Acknowledged(serial);
  }
  errno = savedErrno;
}

void MqttPublisher::Finish() {
  std::call_once(m_finishOnce, [this] {
    if (!m_networkThread.joinable()) return;  // never started
    std::unique_lock lock(m_mutex);
    m_closing = true;
    m_retryNow = !m_connected;  // one more attempt now, not at the end of a long backoff
    if (RaiseWake()) m_wait.Wake();  // what it is gathering goes now
    m_lastProgress = SteadyClock::now();
    auto quiet = [this] { return SteadyClock::now() >= m_lastProgress + m_settings.endQuiet; };
    while (!m_refused && !m_networkFailed && Pending() > 0 && !quiet())
      m_progress.wait_until(lock, m_lastProgress + m_settings.endQuiet);

    // Without a connection now the broker hears "offline" from the last
    // will, or has heard it; there is no acknowledgement to wait for.
    if (!m_refused && !m_networkFailed && m_connected) {
      m_state = LinkState::Offline;
      m_haveStatus = true;
      m_statusDirty = true;
      const std::uint64_t offline = ++m_statusSerial;
      m_lastProgress = SteadyClock::now();
      if (RaiseWake()) m_wait.Wake();
      while (m_statusAcked < offline && !m_refused && !m_networkFailed && !quiet())
        m_progress.wait_until(lock, m_lastProgress + m_settings.endQuiet);
    }
    m_stopNetwork = true;
    if (RaiseWake()) m_wait.Wake();
    lock.unlock();
    m_networkThread.join();
  });
}

PublisherStats MqttPublisher::stats() const {
  std::lock_guard lock(m_mutex);
  PublisherStats s;
  s.published = m_published;
  s.queued = Pending();
  s.dropped = m_dropped;
  s.connected = m_connected;
  s.everConnected = m_everConnected;
  s.refused = m_refused;
  s.failed = m_networkFailed;
  s.problem = m_problem;
  return s;
}

std::string MqttPublisher::refusal() const {
  std::lock_guard lock(m_mutex);
  return m_refusal;
}

}  // namespace movra::publish
