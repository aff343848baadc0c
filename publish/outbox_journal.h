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
#include <string_view>
#include <thread>
#include <vector>

#include "journal_file.h"
#include "outbox.h"

namespace movra::publish {

// What a journal's text holds: the readings it kept that were neither
// acknowledged nor dropped, oldest first, and where its numbering goes on.
struct JournalContent {
  std::string key;                      // the header's: which broker and prefix
  std::vector<QueuedReading> pending;   // with their sequences
  std::uint64_t nextSequence = 1;
  bool cut = false;  // it ended in a line that was cut or garbled (a power cut); what followed is gone
};

// Lines of text, each ending in a checksum (8 hex digits of FNV-1a over
// the line before it) and LF:
//   movra-outbox 1 KEY          the header: the broker and prefix
//   r SEQ NS VALUE J            a reading: its sequence, its time in ns since
//                               1970, its value as the shortest text that reads
//                               back the same double (or -), its judgement
//                               (b, w, a, or -)
//   d SEQ                       every reading before SEQ is acknowledged
//   x FROM TO                   readings FROM..TO-1 were dropped (a full queue)
// False when it is no journal (no header, another version).
bool ParseJournal(std::string_view text, JournalContent* content, std::string* error);
std::string JournalHeader(std::string_view key);
void AppendJournalReading(const QueuedReading& reading, std::string* text);

struct JournalSettings {
  // A reading not acknowledged by then is on the disk at most this long
  // after it is queued (plus the sync's own time); no two syncs of new
  // readings start closer together.
  std::chrono::milliseconds within{1000};
  // The file is written anew, with only what is pending, once its lines
  // of what is done pass this many bytes and outweigh the rest.
  std::size_t compactBytes = 256 * 1024;
};

// The outbox's readings on the disk, so that a crash, a kill or a power cut
// while the broker is away loses at most the last second of them, and the
// next start with the same broker and prefix sends them first, in order.
//
// The workers never touch the disk: what the outbox tells it (a reading
// queued, readings acknowledged, a reading dropped) is kept in memory under
// a short lock. A thread of the journal's own appends in one write, and
// syncs, every reading that is still unacknowledged `within` after it was
// queued, with all that waits behind it; so while the broker acknowledges
// in time nothing is written, and during an outage the file is synced
// once a second.
// A write or sync that fails is told once (the failure handler) and ends
// the journal: the outbox goes on in memory.
class OutboxJournal {
 public:
  using Message = std::function<void(const std::string& text)>;

  // Takes the journal at path (its lock at path + ".lock": one process at a
  // time), reads what an earlier run left in it and writes it anew with
  // only that. nullptr, with why, when it cannot: the folder cannot be
  // made or written, another program holds it, the file is no journal of
  // key's.
  static std::unique_ptr<OutboxJournal> Open(const std::string& path, const std::string& key,
                                             JournalContent* earlier, std::string* error,
                                             JournalSettings settings = {});
  ~OutboxJournal();  // Close, its outcome unheard
  OutboxJournal(const OutboxJournal&) = delete;
  OutboxJournal& operator=(const OutboxJournal&) = delete;

  // --- Any thread, at once: memory only ---
  void Added(const QueuedReading& reading);  // in sequence order
  void Dropped(std::uint64_t sequence);
  void DoneBefore(std::uint64_t sequence);  // every reading before it is acknowledged
  void SetFailureHandler(Message handler);

  // What is not yet on the disk goes now; the thread ends. A journal left
  // with nothing pending is removed; its lock is let go. False, with why,
  // when any write failed.
  bool Close(std::string* error = nullptr);
  const std::string& path() const { return m_path; }
  bool failed();  // a write or sync failed: it keeps nothing any more

 private:
  OutboxJournal(std::string path, std::string key, JournalSettings settings, journal_file::File file,
                std::unique_ptr<journal_file::Lock> lock, std::vector<QueuedReading> pending);
  void Run();
  // What the outbox told, into the thread's own lists (m_mutex held).
  void Intake();
  // One pass: what is pending and not yet written, and what is done, to
  // the file, and synced. False, with why.
  bool Pass(std::string* error);
  bool Compact(std::string* error);

  const std::string m_path;
  const std::string m_key;
  const JournalSettings m_settings;
  std::unique_ptr<journal_file::Lock> m_lock;

  struct Arrival {
    QueuedReading reading;
    std::chrono::steady_clock::time_point queued;
  };

  std::mutex m_mutex;  // what the outbox told since the thread last looked, and the flags
  std::condition_variable m_wake;
  std::vector<Arrival> m_added;
  std::vector<std::uint64_t> m_dropped;
  std::uint64_t m_doneBefore = 0;
  bool m_sleeping = false;    // the thread waits with no time set: news must wake it
  bool m_wakeOnDone = false;  // ... and so must an acknowledgement (the file holds pending readings)
  bool m_finishing = false;
  bool m_failed = false;
  std::string m_failure;
  Message m_onFailure;

  // The journal's thread alone (Intake under m_mutex).
  journal_file::File m_file;
  std::deque<Arrival> m_unwritten;          // queued, not yet written, not yet done, oldest first
  std::deque<QueuedReading> m_pending;      // written, neither acknowledged nor dropped, oldest first
  std::vector<std::uint64_t> m_droppedWritten;  // written, then dropped: an "x" line to write
  bool m_markDue = false;                   // the file holds readings that are done: a "d" or "x" line to write
  std::uint64_t m_writtenDone = 0;          // the last "d" line's
  std::size_t m_fileBytes = 0;
  std::string m_text;  // reused

  std::once_flag m_closeOnce;
  std::thread m_thread;  // last: it starts once everything above is there
};

}  // namespace movra::publish
