// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "reading_sink.h"
#include "tolerance.h"

namespace movra::publish {

// About 1.5 h of readings at 20 per second.
inline constexpr std::size_t kQueueLimit = 100000;
// Messages handed to the connection and not yet acknowledged (PUBACK):
// enough to keep a loopback or LAN broker busy, few enough to be resent
// at once after a reconnect.
inline constexpr std::size_t kInFlightLimit = 100;

// A reading as it waits to go: its own time, and its value, or none (a
// record line with the time-out marker), with its judgement when a
// tolerance was given. Its payload is made on the network thread, as it goes.
struct QueuedReading {
  WallClock::time_point time;
  std::optional<double> value;
  std::optional<gauge::Judgement> judgement{};
  std::uint64_t sequence = 0;  // its place in the journal's numbering, from 1; given by the outbox
};

class OutboxJournal;

struct OutboxSettings {
  std::string readingTopic;  // PREFIX/reading
  std::size_t queueLimit = kQueueLimit;
  std::uint64_t eventLimit = UINT64_MAX;  // take no more readings than this (read --count)
  // Readings that come within this long of the last catching up are handed
  // to the connection together (PublisherSettings::gather says why).
  std::chrono::milliseconds gather{500};
};

// A retained message as handed to the connection.
struct RetainedMessage {
  std::string topic;
  std::string payload;
  std::uint64_t serial = 0;  // this topic's version
};

// One hand-over to the connection, reused from turn to turn. Take fills in
// what goes; the connection fills in the ids its library gave to what it
// took, in order, and says whether the library refused one.
struct Sending {
  std::vector<RetainedMessage> retained;  // before the readings
  std::vector<QueuedReading> readings;
  std::vector<int> retainedIds;  // one per retained message taken, in order
  std::vector<int> readingIds;   // one per reading taken, in order
  bool refused = false;          // the library took no more: nothing more on this connection
  bool backlog = false;          // Take: the window left readings behind

  bool empty() const { return retained.empty() && readings.empty(); }
};

// How the network thread waits after a turn.
struct WaitPlan {
  bool gathering = false;              // until gatherEnd: readings wait to be gathered
  std::chrono::steady_clock::time_point gatherEnd{};
  bool forInput = true;                // read the socket as soon as it has something
};

struct OutboxCounts {
  std::uint64_t published = 0;  // acknowledged by the broker
  std::uint64_t queued = 0;     // taken in, not yet acknowledged
  std::uint64_t dropped = 0;    // the oldest, taken out of a full queue
};

// What goes to the broker, and when: the bounded queue of readings, the
// retained messages (newest wins, sent again on every connection), what
// is in flight by its message id, the drops of a full queue, and the
// gathering of readings into batches. It knows no library and no socket:
// the engine's workers put readings and messages in; one network thread
// takes what to send, says which ids the library gave them, and passes on
// the broker's acknowledgements. Every call but the two waits takes its
// lock for a moment and returns; a true "wake" asks the caller to wake the
// network thread, which would not look by itself.
//
// A reading leaves the queue only when the broker has acknowledged it;
// one handed over stays in flight across a reconnect (the library sends
// the unacknowledged ones again first, in order), so the broker gets every
// reading in order, some perhaps twice (QoS 1), none lost unless the queue
// overflows. Notes for the operator gather here, in the order they arise,
// for the network thread to tell.
class Outbox {
 public:
  using SteadyClock = std::chrono::steady_clock;

  // At most inFlightLimit readings are handed over ahead of the broker's
  // acknowledgements (never more than the queue holds).
  explicit Outbox(OutboxSettings settings, std::size_t inFlightLimit = kInFlightLimit);
  Outbox(const Outbox&) = delete;
  Outbox& operator=(const Outbox&) = delete;

  // Before anything else: the journal that keeps what is queued on the
  // disk, and the readings an earlier run left in it, which go first, in
  // their order (past the queue's bound, the oldest of them are dropped).
  // Numbering goes on from nextSequence.
  void Keep(OutboxJournal* journal, std::vector<QueuedReading> earlier, std::uint64_t nextSequence);

  // --- Any thread ---
  // A reading in. Full, the oldest waiting reading makes room; when all
  // are in flight (a bound below the window), the new one is dropped.
  // Returns whether to wake the network thread.
  bool Add(const QueuedReading& reading);
  // The newest message of a retained topic, sent ahead of the readings at
  // once (no gathering) and again on every connection, so that it replaces
  // a last will the broker published meanwhile. Returns whether to wake
  // the network thread (unconnected, it goes with the connection). After
  // Close only a final message is taken.
  bool SetRetained(const std::string& topic, std::string payload, bool final = false);
  // Takes no more readings and gathers no more: what waits goes at once.
  void Close(SteadyClock::time_point now);
  // Nothing can be delivered any more (the broker refused, the network
  // thread failed): the waits below return.
  void StopWaiting();
  // Waits while readings are pending, as long as the broker acknowledges
  // one at least every quiet.
  void WaitDrained(std::chrono::milliseconds quiet);
  // Waits for the broker to acknowledge topic's newest message, at most
  // quiet; false when it did not.
  bool WaitRetained(const std::string& topic, std::chrono::milliseconds quiet);
  void Note(std::string text);

  OutboxCounts counts() const;
  bool connected() const;
  bool stoppedWaiting() const;

  // --- The network thread ---
  const std::string& readingTopic() const { return m_settings.readingTopic; }
  std::size_t window() const { return m_window; }  // readings in flight at most
  // The broker accepted a connection: every retained message goes again,
  // and a refusal of the last connection is over. Returns the readings
  // pending, for the operator.
  std::size_t Connected();
  void Disconnected();
  // What to hand to the connection now: the retained messages that changed,
  // and the readings the gathering and the window let go.
  void Take(SteadyClock::time_point now, Sending& sending);
  // What the connection took (sending's ids); what it did not take goes
  // back to the front, in its order.
  void Handed(const Sending& sending, SteadyClock::time_point now);
  // The broker acknowledged message id; ids it does not know are ignored.
  void Acknowledged(int id, SteadyClock::time_point now);
  // How to wait after a turn; stopping: the connection is ending.
  WaitPlan Plan(SteadyClock::time_point now, bool stopping);
  void TakeNotes(std::vector<std::string>& notes);

 private:
  struct Retained {
    std::string payload;
    std::uint64_t serial = 0;
    std::uint64_t acked = 0;  // the newest serial acknowledged
    bool dirty = false;       // to be sent
  };
  struct InFlight {
    const std::string* topic = nullptr;  // a retained message's (map keys stay put), or nullptr for a reading
    std::uint64_t serial = 0;            // a retained message's version, or a reading's sequence
  };

  std::size_t GatherLimit() const;  // a gathering ends at this many waiting
  std::size_t Pending() const { return m_waiting.size() + m_readingsInFlight; }
  // A full queue: the oldest waiting reading makes room.
  void DropOldest();
  // The journal learns where the pending readings now begin.
  void TellJournalDone();

  const OutboxSettings m_settings;
  const std::size_t m_window;

  mutable std::mutex m_mutex;
  std::condition_variable m_progress;  // an acknowledgement, StopWaiting

  std::deque<QueuedReading> m_waiting;  // not yet handed over, oldest first
  std::size_t m_readingsInFlight = 0;
  std::unordered_map<std::string, Retained> m_retained;
  std::unordered_map<int, InFlight> m_inFlight;
  std::set<std::uint64_t> m_sequencesInFlight;  // the readings'

  OutboxJournal* m_journal = nullptr;
  std::uint64_t m_nextSequence = 1;
  std::uint64_t m_doneBefore = 0;  // as last told to the journal

  bool m_connected = false;
  bool m_blocked = false;  // the library refused a message on this connection
  bool m_closing = false;
  bool m_stoppedWaiting = false;
  // How the network thread waits, so that Add wakes it only when it would
  // not look by itself.
  bool m_wakeOnFirst = false;  // idle, able to send: the first reading must wake it
  bool m_gathering = false;    // until a deadline: a full gathering must wake it
  bool m_draining = false;     // the window held readings back: read acknowledgements at once
  SteadyClock::time_point m_caughtUp{};  // the queue was last emptied into the connection
  SteadyClock::time_point m_lastProgress{};
  std::vector<std::string> m_notes;

  std::uint64_t m_accepted = 0, m_published = 0, m_dropped = 0, m_droppedAtSpell = 0;
  bool m_dropSpell = false;  // the queue is full and dropping
};

}  // namespace movra::publish
