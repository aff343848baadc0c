// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "broker_connection.h"
#include "outbox.h"
#include "outbox_journal.h"
#include "payload.h"
#include "reading_sink.h"
#include "gauge.h"
#include "tolerance.h"

namespace movra::publish {

// What a publisher passes on: the readings shown (movra-cli read), the
// record lines (record), or whichever the sink before it passes (the
// window: the record's lines while it records, the readings otherwise).
enum class PublishFeed { Readings, RecordLines, AsPassed };

struct PublisherSettings {
  BrokerUrl broker;
  std::string caFile;       // mqtts: the CAs to trust; empty: the system's
  Credentials credentials;  // no user: anonymous
  std::string clientId;     // empty: "movra-" and 12 random hex digits
  PublishFeed feed = PublishFeed::Readings;
  std::size_t queueLimit = kQueueLimit;
  std::uint64_t eventLimit = UINT64_MAX;  // take no more events than this (read --count)
  // Where the journal of what the broker has not acknowledged is kept, one
  // file per broker and prefix (JournalFileName); empty: in memory only.
  std::string journalFolder = journal_file::UserFolder();
  JournalSettings journal;
  // With a limit, each reading goes out with its judgement against it.
  gauge::Tolerance tolerance;
  // Else the tolerance of this gauge as it stands at each reading (the
  // window's, which the operator changes while publishing); null: none.
  const gauge::Gauge* toleranceOf = nullptr;
  // Events that come within this long of the last catching up are handed
  // to the connection together: a wake-up of the network thread costs far
  // more than a message (some 25 us on a virtual machine against about 1 us
  // a system call), and the broker's acknowledgements of one batch are read
  // in the same wake-up as the next batch goes out. 500 ms gathers ten
  // readings at 20 per second; a message is at most that late, and its
  // time is its own. A backlog goes on at once, at broker speed.
  std::chrono::milliseconds gather{500};
  int keepAliveS = 10;  // the broker sends the last will after 1.5 times this without a word
  RetrySettings retry;  // the waits between connection attempts (retry_schedule.h)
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
  WallClock::time_point offlineSince{};  // unconnected: since the start, or since the connection was lost
  // The journal that keeps what is queued for the next start; empty: none
  // (the queue is in memory only).
  std::string journal;
};

// The journal's file for a broker and prefix: the URL's text with every
// byte but letters, digits, '.', '_' and '-' as %XX, and ".journal".
std::string JournalFileName(const BrokerUrl& broker);

// Publishes the engine's readings to an MQTT broker: every event of its
// feed as one QoS 1 message on PREFIX/reading, and the link's state,
// retained, on PREFIX/status, with "offline" as the last will. A thin
// composition: the outbox decides what goes when (outbox.h), the
// connection takes it to the broker (mosquitto_connection.h); this class
// turns the engine's events into the outbox's messages.
//
// The engine's workers only queue an event under a short lock and return,
// waking the network thread only when it would not look by itself: the
// first message after an idle spell, a gathering that is full, a status
// change, a note for the operator, Finish.
class MqttPublisher final : public IReadingSink {
 public:
  // failed is called once, from the network thread, if an exception ends
  // it (the last line of defence: errors are return values); the publisher
  // then publishes nothing more and Finish waits for nothing.
  explicit MqttPublisher(PublisherSettings settings, PublisherMessage tell = {}, PublisherMessage failed = {});
  ~MqttPublisher() override;  // Finish, if it has not run
  MqttPublisher(const MqttPublisher&) = delete;
  MqttPublisher& operator=(const MqttPublisher&) = delete;

  // Takes the journal (what an earlier run left in it goes first), sets up
  // the client and starts connecting; false with the reason when the
  // settings cannot be used (a CA file that holds no certificate, say). A
  // journal that cannot be had is said, and the queue is in memory only.
  bool Start(std::string* error);
  // A clean end: takes no more events, waits for the queue to drain (see
  // endQuiet), publishes "offline", disconnects and joins its thread.
  // Runs once; later calls return at once.
  void Finish();
  // Any thread: a retained message on PREFIX/subtopic; the newest of a
  // topic wins. It goes ahead of the readings without waiting for a
  // gathering, and again on every connection. Nothing after Finish, which
  // waits for the readings and the status only.
  void PublishRetained(const std::string& subtopic, std::string payload);

  PublisherStats stats() const;
  // The broker's words when it refused the connection, else empty.
  std::string refusal() const;

  // The link is up: status "online" with its port and settings (a port
  // that came back with the settings it had changes nothing).
  void OnLinkUp(const LinkSettings& link) override;
  void OnReading(const ReadingEvent& reading, const History& history) override;
  void OnRecordLine(const RecordLineEvent& line) override;
  void OnStale(bool stale, WallClock::time_point since) override;
  void OnPortLost() override;

 private:
  void Add(const QueuedReading& reading);
  std::optional<gauge::Judgement> Judge(double value) const;
  void SetState(LinkState state, WallClock::time_point since);
  void PublishStatus();  // m_statusMutex held

  PublisherSettings m_settings;
  PublisherMessage m_tell;
  PublisherMessage m_failed;
  const std::string m_statusTopic;
  Outbox m_outbox;
  std::unique_ptr<OutboxJournal> m_journal;        // taken by Start
  std::unique_ptr<BrokerConnection> m_connection;  // made by Start

  // The status: the link's state and settings, under m_statusMutex.
  std::mutex m_statusMutex;
  bool m_haveStatus = false;  // the link has been up: before, there is no link to speak of
  LinkState m_state = LinkState::Offline;
  bool m_stale = false;
  WallClock::time_point m_since{};
  LinkDescription m_link;

  std::once_flag m_finishOnce;
};

}  // namespace movra::publish
