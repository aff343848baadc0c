// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include "broker_url.h"
#include "credentials.h"
#include "network_wait.h"
#include "payload.h"
#include "reading_sink.h"
#include "tls_context.h"

struct mosquitto;

namespace movra::publish {

// About 1.5 h of readings at 20 per second.
inline constexpr std::size_t kQueueLimit = 100000;
// Messages handed to the connection and not yet acknowledged (PUBACK):
// enough to keep a loopback or LAN broker busy, few enough to be resent
// at once after a reconnect.
inline constexpr std::size_t kInFlightLimit = 100;

// What a publisher passes on: the readings shown (movra-cli read) or the
// record lines (record), never both.
enum class PublishFeed { Readings, RecordLines };

struct PublisherSettings {
  BrokerUrl broker;
  std::string caFile;       // mqtts: the CAs to trust; empty: the system's
  Credentials credentials;  // no user: anonymous
  std::string clientId;     // empty: "movra-" and 12 random hex digits
  PublishFeed feed = PublishFeed::Readings;
  std::size_t queueLimit = kQueueLimit;
  std::uint64_t eventLimit = UINT64_MAX;  // take no more events than this (read --count)
  // Events that come within this long of the last catching up are handed
  // to the connection together: a wake-up of the network thread costs far
  // more than a message (some 25 us on a virtual machine against about 1 us
  // a system call), and the broker's acknowledgements of one batch are read
  // in the same wake-up as the next batch goes out. 500 ms gathers ten
  // readings at 20 per second; a message is at most that late, and its
  // time is its own. A backlog goes on at once, at broker speed.
  std::chrono::milliseconds gather{500};
  int keepAliveS = 10;  // the broker sends the last will after 1.5 times this without a word
  // Reconnect backoff: doubling from the first wait to the last.
  std::chrono::milliseconds retryFirst{500};
  std::chrono::milliseconds retryMax{30000};
  // Finish waits for the queue to drain as long as the broker keeps
  // acknowledging: it gives up after this long without an acknowledgement.
  std::chrono::milliseconds endQuiet{3000};
};

struct PublisherStats {
  std::uint64_t published = 0;  // acknowledged by the broker
  std::uint64_t queued = 0;     // taken in, not yet acknowledged (after Finish: never published)
  std::uint64_t dropped = 0;    // the oldest, taken out of a full queue
  bool connected = false;
  bool everConnected = false;   // the broker accepted a connection at least once
  bool refused = false;         // the broker refused the connection (user name, password, rights)
  bool failed = false;          // the network thread ended on an exception: nothing more is published
  // Why the last connection attempt failed or the connection was lost (a
  // TLS failure says what was wrong); empty if none did.
  std::string problem;
};

// Messages for the operator ("MQTT: lost the broker ..."), called from the
// publisher's own thread, one at a time.
using PublisherMessage = std::function<void(const std::string& text)>;

// Publishes the engine's readings to an MQTT broker (libmosquitto): every
// event of its feed as one QoS 1 message on PREFIX/reading, and the link's
// state, retained, on PREFIX/status, with "offline" as the last will.
//
// The engine's workers only queue an event under a short lock and return,
// waking the publisher's thread only when it would not look by itself: the
// first message after an idle spell, a gathering that is full, a status
// change, a note for the operator, Finish. That one thread owns the
// connection and does all network work with libmosquitto's external loop
// (its socket and a wake signal in one poll, then mosquitto_loop_read,
// _write and _misc), so a publish writes straight to the socket and no
// message crosses threads inside the library. It hands queued messages to
// the connection at most kInFlightLimit ahead of the broker's
// acknowledgements. A message leaves the queue only when the broker has
// acknowledged it; after a reconnect libmosquitto sends the unacknowledged
// ones again first, in order, so the broker gets every message in order,
// some perhaps twice (QoS 1), none lost unless the queue overflows.
//
// On POSIX, writes to a broker that has gone away raise SIGPIPE: the
// network thread blocks it, so the program needs do nothing.
class MqttPublisher final : public IReadingSink {
 public:
  // failed is called once, from the network thread, if an exception ends
  // it (the last line of defence: errors are return values); the publisher
  // then publishes nothing more and Finish waits for nothing.
  explicit MqttPublisher(PublisherSettings settings, PublisherMessage tell = {}, PublisherMessage failed = {});
  ~MqttPublisher() override;  // Finish, if it has not run
  MqttPublisher(const MqttPublisher&) = delete;
  MqttPublisher& operator=(const MqttPublisher&) = delete;

  // Sets up the client and starts connecting; false with the reason when
  // the settings cannot be used (a CA file that holds no certificate, say).
  bool Start(std::string* error);
  // The link is up: status "online" with its port and settings.
  void LinkUp(const LinkDescription& link);
  // A clean end: takes no more events, waits for the queue to drain (see
  // endQuiet), publishes "offline", disconnects and joins its thread.
  // Runs once; later calls return at once.
  void Finish();

  PublisherStats stats() const;
  // The broker's words when it refused the connection, else empty.
  std::string refusal() const;

  void OnReading(const ReadingEvent& reading, const History& history) override;
  void OnRecordLine(const RecordLineEvent& line) override;
  void OnStale(bool stale, WallClock::time_point since) override;
  void OnPortLost() override;

 private:
  using SteadyClock = std::chrono::steady_clock;

  struct Entry {
    WallClock::time_point time;
    double value = 0;
    bool hasReading = false;
  };

  void Enqueue(const Entry& entry);
  void SetState(LinkState state, WallClock::time_point since);
  bool RaiseWake();  // m_mutex held: true when the caller must call m_wait.Wake() (after unlocking)

  void NetworkLoop();
  void NetworkFailed(const std::string& what);
  // Why the connection that just ended ended, in words.
  std::string EndReason(int rc, int errnoValue);
  // One connection, from mosquitto_connect_async to its end: the reason it
  // ended (rc, errno) and whether the broker accepted it.
  int RunConnection(bool* accepted, int* errnoValue);
  // Hands waiting messages to the connection; m_mutex held on entry and on
  // return, released while libmosquitto writes.
  void Send(std::unique_lock<std::mutex>& lock, SteadyClock::time_point now);
  // The wait between connection attempts; false: stop.
  bool WaitToRetry(std::chrono::milliseconds delay);
  void TellNotes(std::vector<std::string>& notes);
  std::size_t GatherLimit() const;  // gathering ends at this many waiting
  void Acknowledged(std::uint64_t statusSerial);  // m_mutex held
  std::size_t Pending() const { return m_waiting.size() + m_readingsInFlight; }

  static void OnConnect(mosquitto* client, void* self, int rc);
  static void OnDisconnect(mosquitto* client, void* self, int rc);
  static void OnPublish(mosquitto* client, void* self, int mid);
  static void OnLog(mosquitto* client, void* self, int level, const char* text);

  PublisherSettings m_settings;
  PublisherMessage m_tell;
  PublisherMessage m_failed;
  const std::string m_readingTopic;
  const std::string m_statusTopic;
  const std::size_t m_window;
  std::unique_ptr<TlsContext> m_tls;  // mqtts: outlives the client, which holds its SSL_CTX
  mosquitto* m_client = nullptr;
  NetworkWait m_wait;

  mutable std::mutex m_mutex;
  std::condition_variable m_progress;  // Finish: an acknowledgement, a refusal

  // Under m_mutex. The queue: events not yet handed to the connection,
  // oldest first, and the count handed and not yet acknowledged.
  std::deque<Entry> m_waiting;
  std::size_t m_readingsInFlight = 0;
  bool m_connected = false;     // CONNACK accepted and the resends queued
  bool m_everConnected = false;
  bool m_closing = false;       // Finish has begun: no more events, no gathering
  bool m_stopNetwork = false;   // Finish is done waiting: disconnect and end
  bool m_retryNow = false;
  bool m_refused = false;
  std::string m_refusal;
  bool m_networkFailed = false;
  std::string m_problem;  // PublisherStats::problem
  // How the network thread waits, so that a worker wakes it only when it
  // would not look by itself. A raised wake is not raised again until the
  // network thread has taken it back.
  bool m_wakeRaised = false;
  bool m_wakeOnFirst = false;  // idle, able to send: the first message must wake it
  bool m_gathering = false;    // until a deadline: a full gathering must wake it
  SteadyClock::time_point m_lastProgress{};
  std::vector<std::string> m_notes;  // for m_tell, from threads that must not wait for it

  // The status: the newest state wins; it is sent again on every connection
  // so that it replaces a last will the broker published meanwhile.
  bool m_haveStatus = false;
  bool m_statusDirty = false;
  LinkState m_state = LinkState::Offline;
  bool m_stale = false;
  WallClock::time_point m_since{};
  LinkDescription m_link;
  std::uint64_t m_statusSerial = 0;  // counts status changes
  std::uint64_t m_statusAcked = 0;   // the newest serial acknowledged

  std::uint64_t m_accepted = 0, m_published = 0, m_dropped = 0, m_droppedAtSpell = 0;
  bool m_dropSpell = false;  // the queue is full and dropping

  // The network thread's alone. In-flight messages by their message id,
  // with 0 for a reading and the status's serial for a status.
  std::unordered_map<int, std::uint64_t> m_inFlight;
  std::vector<Entry> m_batch;
  std::uint64_t m_connection = 0;  // counts accepted connections
  std::uint64_t m_blockedOn = 0;   // a publish failed on this connection: wait for the next
  bool m_justConnected = false;    // set by OnConnect, taken after the read that brought the CONNACK
  bool m_draining = false;         // the window held messages back: read acknowledgements at once
  std::string m_tlsError;          // OpenSSL's first error of the attempt, from libmosquitto's log
  SteadyClock::time_point m_caughtUp{};  // the queue was last emptied into the connection

  std::once_flag m_finishOnce;
  std::thread m_networkThread;
};

}  // namespace movra::publish
