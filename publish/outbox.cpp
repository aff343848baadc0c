// SPDX-License-Identifier: GPL-3.0-or-later
#include "outbox.h"

#include <algorithm>

#include "outbox_journal.h"

namespace movra::publish {

// Holds readings and retained messages between the threads that produce them and the one network
// thread, and decides what may go when. A reading leaves m_waiting in Take, gets its message id in
// Handed and counts as published in Acknowledged, which also frees its place in the window. After
// a turn the network thread calls Plan, whose flags tell Add whether a new reading must wake it.
// The journal is called with m_mutex held, so it must not call back into this class from there.
Outbox::Outbox(OutboxSettings settings, std::size_t inFlightLimit)
    : m_settings(settings), m_window(std::max<std::size_t>(1, std::min(inFlightLimit, settings.queueLimit))) {}

// With a window of 100, a queue of 100000 gives 100, a queue of 10 gives 5, and a queue of 1 gives
// 1: a limit of 0 would end a gathering before anything had come.
std::size_t Outbox::GatherLimit() const {
  // No more than the window takes at once, and never so many that a small
  // queue would overflow while the broker is there.
  return std::max<std::size_t>(1, std::min(m_window, m_settings.queueLimit / 2));
}

// The earlier readings keep the sequences they were written with, since the journal's file knows
// them by these. They do not count against eventLimit.
void Outbox::Keep(OutboxJournal* journal, std::vector<QueuedReading> earlier, std::uint64_t nextSequence) {
  std::lock_guard lock(m_mutex);
  // Set before the loop, so that DropOldest can report what does not fit.
  m_journal = journal;
  m_nextSequence = std::max(m_nextSequence, nextSequence);
  std::uint64_t dropped = 0;
  for (QueuedReading& reading : earlier) {
    if (Pending() >= m_settings.queueLimit) {
      DropOldest();
      ++dropped;
    }
    m_waiting.push_back(std::move(reading));
  }
  if (m_waiting.empty()) return;
  m_notes.push_back("MQTT: " + std::to_string(m_waiting.size()) +
                    " readings an earlier run did not publish go first");
  if (dropped > 0) {
    m_dropped += dropped;
    m_notes.push_back("MQTT: " + std::to_string(dropped) + " of the oldest readings of an earlier run were dropped (" +
                      std::to_string(m_settings.queueLimit) + " readings at most)");
  }
  TellJournalDone();
}

// The caller holds the lock, has checked that something is waiting, and counts the drop itself.
void Outbox::DropOldest() {
  if (m_journal) m_journal->Dropped(m_waiting.front().sequence);
  m_waiting.pop_front();
}

// Finds the lowest sequence among those in flight and the front of the waiting. Acknowledgements
// may come out of order: with 5 and 7 in flight and 8 waiting, the journal hears 5, an
// acknowledgement of 7 changes nothing, and one of 5 after it moves the mark to 8.
void Outbox::TellJournalDone() {
  if (!m_journal) return;
  // The start value serves when both containers are empty: all that was numbered so far is then
  // done.
  std::uint64_t first = m_nextSequence;
  if (!m_sequencesInFlight.empty()) first = *m_sequencesInFlight.begin();
  if (!m_waiting.empty()) first = std::min(first, m_waiting.front().sequence);
  if (first <= m_doneBefore) return;
  m_doneBefore = first;
  m_journal->DoneBefore(first);
}

bool Outbox::Add(const QueuedReading& reading) {
  std::lock_guard lock(m_mutex);
  // A refused reading gets no number and is not counted as dropped; false here means just that
  // nobody need be woken.
  if (m_closing || m_accepted >= m_settings.eventLimit) return false;
  ++m_accepted;
  // Taken before a drop or the push changes the queue: m_wakeOnFirst is about the step from empty
  // to one.
  const bool first = m_waiting.empty();
  bool wake = false;
  bool take = true;
  if (Pending() >= m_settings.queueLimit) {
    ++m_dropped;
    // All in flight (a bound below the window): the new one goes.
    if (m_waiting.empty()) take = false;
    else DropOldest();
    if (!m_dropSpell) {
      m_dropSpell = true;
      // One less, as this drop belongs to the spell: when the count goes from 6 to 7 here and
      // stands at 10 at the end, the closing note says 10 - 6 = 4.
      m_droppedAtSpell = m_dropped - 1;
      m_notes.push_back("MQTT: the queue is full (" + std::to_string(m_settings.queueLimit) +
                        " readings); dropping the oldest");
      wake = true;
    }
  }
  if (take) {
    m_waiting.push_back(reading);
    // Numbered under the same lock as the push, so the queue stays in ascending sequence, which
    // TellJournalDone needs when it looks at the front alone.
    m_waiting.back().sequence = m_nextSequence++;
    if (m_journal) m_journal->Added(m_waiting.back());
  }
  // After the push, because a drop above may have moved the front of the queue.
  TellJournalDone();
  // The network thread looks at the queue by itself at the end of a
  // gathering: it is woken for the first reading while it is idle, and
  // when a gathering is full.
  return wake || (first && m_wakeOnFirst) || (m_gathering && m_waiting.size() == GatherLimit());
}

bool Outbox::SetRetained(const std::string& topic, std::string payload, bool final) {
  std::lock_guard lock(m_mutex);
  if (m_closing && !final) return false;
  Retained& message = m_retained[topic];
  message.payload = std::move(payload);
  // The serial tells versions of one topic apart: Handed uses it to see whether something newer
  // came, WaitRetained to see whether the newest was acknowledged.
  ++message.serial;
  message.dirty = true;
  return m_connected;
}

void Outbox::Close(SteadyClock::time_point now) {
  std::lock_guard lock(m_mutex);
  m_closing = true;
  // Starts the quiet period for WaitDrained; measured from an acknowledgement long ago, it could
  // be over before the wait began.
  m_lastProgress = now;
}

void Outbox::StopWaiting() {
  {
    // Set under the lock, so that a waiter cannot check the flag, miss the notification and then
    // sleep on.
    std::lock_guard lock(m_mutex);
    m_stoppedWaiting = true;
  }
  m_progress.notify_all();
}

// The deadline moves with the acknowledgements: with a quiet of 5 s, one that comes after 4 s lets
// the wait run until 9 s. The loop works it out anew after a wake-up, spurious ones included.
void Outbox::WaitDrained(std::chrono::milliseconds quiet) {
  std::unique_lock lock(m_mutex);
  while (!m_stoppedWaiting && Pending() > 0 && SteadyClock::now() < m_lastProgress + quiet)
    m_progress.wait_until(lock, m_lastProgress + quiet);
}

// A topic that was never set has nothing to wait for and gives true. The serial is read again on
// each turn, so a newer message set meanwhile must be acknowledged too. An acknowledgement of a
// reading or of another topic also moves m_lastProgress and so prolongs the wait.
bool Outbox::WaitRetained(const std::string& topic, std::chrono::milliseconds quiet) {
  std::unique_lock lock(m_mutex);
  const auto it = m_retained.find(topic);
  if (it == m_retained.end()) return true;
  m_lastProgress = SteadyClock::now();
  while (it->second.acked < it->second.serial) {
    if (m_stoppedWaiting || SteadyClock::now() >= m_lastProgress + quiet) return false;
    m_progress.wait_until(lock, m_lastProgress + quiet);
  }
  return true;
}

void Outbox::Note(std::string text) {
  std::lock_guard lock(m_mutex);
  m_notes.push_back(std::move(text));
}

OutboxCounts Outbox::counts() const {
  std::lock_guard lock(m_mutex);
  return {m_published, Pending(), m_dropped};
}

bool Outbox::connected() const {
  std::lock_guard lock(m_mutex);
  return m_connected;
}

bool Outbox::stoppedWaiting() const {
  std::lock_guard lock(m_mutex);
  return m_stoppedWaiting;
}

// What is in flight stays recorded with its ids and still fills the window, since the library
// sends it again itself.
std::size_t Outbox::Connected() {
  std::lock_guard lock(m_mutex);
  m_connected = true;
  m_blocked = false;
  for (auto& [topic, message] : m_retained) message.dirty = true;
  return Pending();
}

// Readings in flight stay counted as pending. The two flags are cleared so that Add does not wake
// the network thread to send where nothing can be sent.
void Outbox::Disconnected() {
  std::lock_guard lock(m_mutex);
  m_connected = false;
  m_wakeOnFirst = false;
  m_gathering = false;
}

// The lists are emptied first, so an early return hands over nothing. What is taken here must be
// passed to Handed, which records it or puts it back.
void Outbox::Take(SteadyClock::time_point now, Sending& sending) {
  sending.retained.clear();
  sending.readings.clear();
  sending.retainedIds.clear();
  sending.readingIds.clear();
  sending.refused = false;
  sending.backlog = false;
  std::lock_guard lock(m_mutex);
  if (!m_connected || m_blocked) return;
  for (auto& [topic, message] : m_retained) {
    if (!message.dirty) continue;
    // Cleared as the copy is made: a SetRetained that comes before Handed marks the topic again,
    // and the newer message goes with the next turn.
    message.dirty = false;
    sending.retained.push_back({topic, message.payload, message.serial});
  }
  const bool gathered = m_closing || now >= m_caughtUp + m_settings.gather || m_waiting.size() >= GatherLimit();
  if (gathered && m_readingsInFlight < m_window) {
    // With a window of 100, 70 in flight and 50 waiting, the oldest 30 go and 20 stay behind.
    const auto end = m_waiting.begin() +
                     static_cast<std::ptrdiff_t>(std::min(m_waiting.size(), m_window - m_readingsInFlight));
    sending.readings.assign(m_waiting.begin(), end);
    m_waiting.erase(m_waiting.begin(), end);
    // Counted at once, before the ids are known, so that Pending stays the same and Add keeps to
    // the queue's limit meanwhile.
    m_readingsInFlight += sending.readings.size();
  }
  // Left behind by the window: a backlog. What comes while the connection
  // hands this over is new, and waits to be gathered.
  sending.backlog = !m_waiting.empty();
}

// The id lists may be shorter than what was offered; the entries past their end were not taken.
// Must run before the acknowledgements of these ids are passed on, as Acknowledged ignores an id
// it does not find.
void Outbox::Handed(const Sending& sending, SteadyClock::time_point now) {
  std::lock_guard lock(m_mutex);
  for (std::size_t i = 0; i < sending.retained.size(); ++i) {
    const RetainedMessage& message = sending.retained[i];
    const auto it = m_retained.find(message.topic);
    if (i < sending.retainedIds.size()) {
      m_inFlight[sending.retainedIds[i]] = {&it->first, message.serial};
    } else if (it->second.serial == message.serial) {
      it->second.dirty = true;  // not taken, and nothing newer came meanwhile
    }
  }
  const std::size_t sent = std::min(sending.readingIds.size(), sending.readings.size());
  for (std::size_t i = 0; i < sent; ++i) {
    m_inFlight[sending.readingIds[i]] = {nullptr, sending.readings[i].sequence};
    m_sequencesInFlight.insert(sending.readings[i].sequence);
  }
  if (sent < sending.readings.size()) {
    // Back in front of what Add queued meanwhile, which keeps the sequences ascending. Of 30
    // readings with 18 ids, the last 12 return and leave the in-flight count.
    m_waiting.insert(m_waiting.begin(), sending.readings.begin() + static_cast<std::ptrdiff_t>(sent),
                     sending.readings.end());
    m_readingsInFlight -= sending.readings.size() - sent;
  }
  // Holds until Connected: Take hands over nothing more before that.
  if (sending.refused) m_blocked = true;
  if (sent > 0) {
    // Caught up: the next readings wait to be gathered with those after
    // them. Else the window holds them back until acknowledgements come.
    if (!sending.backlog && sent == sending.readings.size()) m_caughtUp = now;
    else m_draining = true;
  }
}

void Outbox::Acknowledged(int id, SteadyClock::time_point now) {
  {
    std::lock_guard lock(m_mutex);
    const auto it = m_inFlight.find(id);
    if (it == m_inFlight.end()) return;
    // A copy, because the entry is erased before it is used. Erasing it also makes a second
    // acknowledgement of the same id count for nothing.
    const InFlight what = it->second;
    m_inFlight.erase(it);
    m_lastProgress = now;
    if (what.topic) {
      Retained& message = m_retained[*what.topic];
      // The larger one stays, so a late acknowledgement of an older version does not take back
      // that of a newer one.
      message.acked = std::max(message.acked, what.serial);
    } else {
      ++m_published;
      m_sequencesInFlight.erase(what.serial);
      TellJournalDone();
      // The window is empty again, so no acknowledgement is left that would have to be read at
      // once.
      if (--m_readingsInFlight == 0) m_draining = false;
      // The spell ends with the first acknowledgement that brings the queue below its limit; the
      // next overflow starts a new one with its own note.
      if (m_dropSpell && Pending() < m_settings.queueLimit && !m_closing) {
        m_dropSpell = false;
        m_notes.push_back("MQTT: " + std::to_string(m_dropped - m_droppedAtSpell) +
                          " of the oldest readings were dropped while the queue was full");
      }
    }
  }
  m_progress.notify_all();
}

// Besides the plan it sets what Add goes by, so it belongs after the turn's Take and Handed, right
// before the wait.
WaitPlan Outbox::Plan(SteadyClock::time_point now, bool stopping) {
  std::lock_guard lock(m_mutex);
  WaitPlan plan;
  const bool canSend = m_connected && !m_blocked;
  plan.gathering = !stopping && canSend && !m_closing && now < m_caughtUp + m_settings.gather;
  plan.gatherEnd = m_caughtUp + m_settings.gather;
  // The acknowledgements of the batch just sent are read when the next one
  // goes, in the same wake-up; not when the window holds readings back,
  // nor when the readings in flight and a full gathering would fill the
  // queue (a worker would drop the newest).
  plan.forInput = !plan.gathering || m_draining || m_readingsInFlight + GatherLimit() > m_settings.queueLimit;
  m_gathering = plan.gathering;
  // Not with a full window: a new reading could not go then, and it is an acknowledgement that
  // makes room.
  m_wakeOnFirst = !stopping && canSend && !plan.gathering && m_waiting.empty() && m_readingsInFlight < m_window;
  return plan;
}

void Outbox::TakeNotes(std::vector<std::string>& notes) {
  std::lock_guard lock(m_mutex);
  // The caller's vector should come in empty: the swap puts whatever it held into m_notes.
  notes.swap(m_notes);
}

}  // namespace movra::publish
