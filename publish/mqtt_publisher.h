// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "broker_url.h"
#include "credentials.h"
#include "payload.h"
#include "reading_sink.h"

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
  // Events that come within this long of the feeder's last catching up are
  // handed to the connection together: each hand-off costs thread wake-ups
  // (the feeder, the connection, the broker's acknowledgements) that cost
  // far more than a message, some 50 us each on a virtual machine. 500 ms
  // gathers ten readings at 20 per second; a message is at most that late,
  // and its time is its own. A backlog goes on at once, at broker speed.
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
  std::uint64_t queued = 0;     // taken in, not yet acknowledged
  std::uint64_t dropped = 0;    // the oldest, taken out of a full queue
  bool connected = false;
  bool refused = false;         // the broker refused the connection (user name, password, rights)
};

// Messages for the operator ("MQTT: lost the broker ..."), called from the
// publisher's own thread, one at a time.
using PublisherMessage = std::function<void(const std::string& text)>;

// Publishes the engine's readings to an MQTT broker (libmosquitto): every
// event of its feed as one QoS 1 message on PREFIX/reading, and the link's
// state, retained, on PREFIX/status, with "offline" as the last will.
//
// The engine's workers only queue an event under a short lock and return;
// the publisher's two threads do the rest: one runs the connection
// (mosquitto_loop, reconnecting with backoff), the other hands queued
// messages to it, at most kInFlightLimit ahead of the broker's
// acknowledgements. A message leaves the queue only when the broker has
// acknowledged it; after a reconnect libmosquitto sends the unacknowledged
// ones again first, in order, so the broker gets every message in order,
// some perhaps twice (QoS 1), none lost unless the queue overflows.
//
// On POSIX, writes to a broker that has gone away raise SIGPIPE: the
// connection's thread blocks it, so the program needs do nothing.
class MqttPublisher final : public IReadingSink {
 public:
  explicit MqttPublisher(PublisherSettings settings, PublisherMessage tell = {});
  ~MqttPublisher() override;  // Finish, if it has not run
  MqttPublisher(const MqttPublisher&) = delete;
  MqttPublisher& operator=(const MqttPublisher&) = delete;

  // Sets up the client and starts connecting; false with the reason when
  // the settings cannot be used (a CA file TLS cannot load, say).
  bool Start(std::string* error);
  // The link is up: status "online" with its port and settings.
  void LinkUp(const LinkDescription& link);
  // A clean end: takes no more events, waits for the queue to drain (see
  // endQuiet), publishes "offline", disconnects and joins its threads.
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
  struct Entry {
    WallClock::time_point time;
    double value = 0;
    bool hasReading = false;
  };

  void Enqueue(const Entry& entry);
  void SetState(LinkState state, WallClock::time_point since);
  void NetworkLoop();
  void FeedLoop();
  bool CanSend() const;  // m_mutex held
  std::size_t GatherLimit() const;  // gathering ends at this many waiting
  void Acknowledged(std::uint64_t statusSerial);  // m_mutex held
  std::size_t Pending() const { return m_waiting.size() + m_readingsInFlight; }

  static void OnConnect(mosquitto* client, void* self, int rc);
  static void OnDisconnect(mosquitto* client, void* self, int rc);
  static void OnPublish(mosquitto* client, void* self, int mid);

  PublisherSettings m_settings;
  PublisherMessage m_tell;
  const std::string m_readingTopic;
  const std::string m_statusTopic;
  const std::size_t m_window;
  mosquitto* m_client = nullptr;

  mutable std::mutex m_mutex;
  std::condition_variable m_feedWake;     // the feeder: something to send, a note, the stop
  std::condition_variable m_networkWake;  // the backoff wait: retry now, or stop
  std::condition_variable m_progress;     // Finish: an acknowledgement

  // The queue: events not yet handed to the connection, oldest first, and
  // the count handed and not yet acknowledged. In-flight messages by their
  // message id, with 0 for a reading and the status's serial for a status.
  std::deque<Entry> m_waiting;
  std::size_t m_readingsInFlight = 0;
  std::unordered_map<int, std::uint64_t> m_inFlight;
  // Acknowledgements that came before mosquitto_publish returned the id.
  std::unordered_set<int> m_earlyAcks;

  bool m_connected = false;         // CONNACK accepted and the resends queued
  std::uint64_t m_connection = 0;   // counts connections
  std::uint64_t m_blockedOn = 0;    // a publish failed on this connection: wait for the next
  bool m_closing = false;           // Finish has begun: no more events
  bool m_stopFeed = false;
  bool m_retryNow = false;
  bool m_refused = false;
  std::string m_refusal;
  std::atomic<bool> m_stopNetwork{false};
  std::atomic<bool> m_justConnected{false};  // set by OnConnect, taken by the network loop
  std::chrono::steady_clock::time_point m_stopAt{};
  std::chrono::steady_clock::time_point m_lastProgress{};
  std::chrono::steady_clock::time_point m_caughtUp{};  // the feeder last emptied the queue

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
  std::vector<std::string> m_notes;  // for m_tell, from threads that must not wait for it

  std::once_flag m_finishOnce;
  std::thread m_networkThread;
  std::thread m_feedThread;
};

}  // namespace movra::publish
