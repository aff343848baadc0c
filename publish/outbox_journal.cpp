// SPDX-License-Identifier: GPL-3.0-or-later
#include "outbox_journal.h"

#include <algorithm>
#include <charconv>
#include <iterator>
#include <optional>
#include <cstdio>

#include "small_file.h"

#ifdef __linux__
#include <pthread.h>
#endif

namespace movra::publish {
namespace {

using SteadyClock = std::chrono::steady_clock;

// Keeps the pending readings in a text file, so that a later run can publish what this one did
// not. Lines are appended and carry a checksum: a header, "r" for a reading, "d" for all done
// below a sequence, "x" for a dropped range; ParseJournal replays them into what is still pending.
// Open reads the file, writes it anew and starts the writer thread. Added, Dropped and DoneBefore
// just note things in memory under m_mutex; the thread sorts them in Intake, writes them in Pass
// and shrinks the file in Compact. Close makes a last pass and joins the thread.
constexpr std::string_view kMagic = "movra-outbox";
// ParseJournal takes no other version, and Open then fails and leaves the file as it is. Raising
// the number thus shuts out the files of earlier runs.
constexpr int kVersion = 1;
// A reading's line is about this long; the size of a file written anew.
constexpr std::size_t kReadingLineBytes = 56;
// 100 000 readings of the longest lines, and then some.
constexpr std::size_t kLargestJournal = 64u << 20;

// The cast to unsigned char keeps the result the same where char is signed: a byte above 127, as
// in a UTF-8 topic, would otherwise be sign-extended. Any change to the sum makes existing
// journals unreadable.
std::uint32_t Checksum(std::string_view text) {
  std::uint32_t hash = 2166136261u;
  for (const char c : text) {
    hash ^= static_cast<unsigned char>(c);
    hash *= 16777619u;
  }
  return hash;
}

// The line so far (from `from` on) gets its checksum and its end.
void EndLine(std::string* text, std::size_t from) {
  // A space, eight hex digits, a line end and the terminating zero take 11. The fixed eight digits
  // matter: ParseJournal finds the checksum by that length.
  char sum[16];
  std::snprintf(sum, sizeof sum, " %08x\n",
                static_cast<unsigned>(Checksum(std::string_view(*text).substr(from))));
  *text += sum;
}

void AppendNumber(std::string* text, std::int64_t n) {
  // The longest 64-bit number has 20 characters with its sign, so to_chars cannot run out of room.
  char digits[24];
  const auto end = std::to_chars(digits, digits + sizeof digits, n).ptr;
  text->append(digits, end);
}

// These letters are part of the file's format and must match the switch in ParseReading.
char JudgementLetter(const std::optional<gauge::Judgement>& j) {
  if (!j) return '-';
  switch (*j) {
    case gauge::Judgement::Below: return 'b';
    case gauge::Judgement::Within: return 'w';
    case gauge::Judgement::Above: return 'a';
  }
  return '-';
}

// The words of a line, split at single spaces.
std::vector<std::string_view> Words(std::string_view line) {
  std::vector<std::string_view> words;
  // The bound includes line.size(), so an empty line gives one empty word and w[0] exists for the
  // caller. Two spaces in a row give an empty word, which Number then refuses. The words are views
  // into the line and last no longer than its text.
  for (std::size_t at = 0; at <= line.size();) {
    const std::size_t space = std::min(line.find(' ', at), line.size());
    words.push_back(line.substr(at, space - at));
    at = space + 1;
  }
  return words;
}

// The whole text must be the number: "12x" is refused, though *value may hold 12 by then, so a
// caller must not use it after false.
template <typename T>
bool Number(std::string_view text, T* value) {
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), *value);
  return ec == std::errc() && end == text.data() + text.size() && !text.empty();
}

// One reading's line, its words after the "r".
bool ParseReading(const std::vector<std::string_view>& w, QueuedReading* r) {
  std::int64_t ns = 0;
  // Five words: the "r" itself, sequence, nanoseconds, value and judgement. After false *r may be
  // half filled, and the caller drops it.
  if (w.size() != 5 || !Number(w[1], &r->sequence) || !Number(w[2], &ns)) return false;
  r->time = WallClock::time_point(std::chrono::duration_cast<WallClock::duration>(std::chrono::nanoseconds(ns)));
  if (w[3] == "-") {
    r->value.reset();
  } else {
    double v = 0;
    if (!Number(w[3], &v)) return false;
    r->value = v;
  }
  if (w[4].size() != 1) return false;
  switch (w[4][0]) {
    case '-': r->judgement.reset(); break;
    case 'b': r->judgement = gauge::Judgement::Below; break;
    case 'w': r->judgement = gauge::Judgement::Within; break;
    case 'a': r->judgement = gauge::Judgement::Above; break;
    default: return false;
  }
  return true;
}

}  // namespace

// The key comes last because it may hold spaces; the parser takes all between the version and the
// checksum as the key.
std::string JournalHeader(std::string_view key) {
  std::string text;
  text += kMagic;
  text += ' ';
  AppendNumber(&text, kVersion);
  text += ' ';
  text += key;
  EndLine(&text, 0);
  return text;
}

void AppendJournalReading(const QueuedReading& reading, std::string* text) {
  // The text may hold earlier lines already: the checksum must cover this one alone.
  const std::size_t from = text->size();
  *text += "r ";
  AppendNumber(text, static_cast<std::int64_t>(reading.sequence));
  *text += ' ';
  AppendNumber(text, std::chrono::duration_cast<std::chrono::nanoseconds>(reading.time.time_since_epoch()).count());
  *text += ' ';
  if (reading.value) {
    char digits[32];
    // Without a precision to_chars writes the shortest digits that read back as the same double,
    // so a value comes through a restart unchanged.
    const auto end = std::to_chars(digits, digits + sizeof digits, *reading.value).ptr;
    text->append(digits, end);
  } else {
    *text += '-';
  }
  *text += ' ';
  *text += JudgementLetter(reading.judgement);
  EndLine(text, from);
}

// Replays the lines from the top. A damaged line after the header ends the replay, sets cut and
// keeps what was read before it; without a valid header the result is false and *content stays
// untouched.
bool ParseJournal(std::string_view text, JournalContent* content, std::string* error) {
  JournalContent read;
  std::deque<QueuedReading> pending;
  bool header = false;
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t end = text.find('\n', at);
    // A line without its end, or whose checksum is wrong, was cut by a
    // power cut or a full disk: it and all after it are gone.
    if (end == std::string_view::npos) {
      read.cut = true;
      break;
    }
    const std::string_view line = text.substr(at, end - at);
    at = end + 1;
    // The checksum follows the last space, and 9 is that space with its eight digits. It covers
    // what stands before the space, as EndLine computed it.
    const std::size_t space = line.rfind(' ');
    std::uint32_t sum = 0;
    if (space == std::string_view::npos || line.size() - space != 9 ||
        std::from_chars(line.data() + space + 1, line.data() + line.size(), sum, 16).ptr !=
            line.data() + line.size() ||
        Checksum(line.substr(0, space)) != sum) {
      read.cut = true;
      break;
    }
    const std::vector<std::string_view> w = Words(line.substr(0, space));
    if (!header) {
      // The key is the rest of the line, spaces and all (a topic may hold them).
      int version = 0;
      if (w.size() < 3 || w[0] != kMagic || !Number(w[1], &version) || version != kVersion) break;
      // For "movra-outbox 1 a b" the key starts at 12 + 1 + 2 = 15 and runs to the space before
      // the checksum, which gives "a b".
      read.key = std::string(line.substr(w[0].size() + w[1].size() + 2, space - w[0].size() - w[1].size() - 2));
      header = true;
      continue;
    }
    bool ok = false;
    if (w[0] == "r") {
      QueuedReading r;
      // In order, each once.
      ok = ParseReading(w, &r) && r.sequence >= read.nextSequence;
      if (ok) {
        // Moves on even if a later line removes the reading, so that a number used in this file is
        // not given out again.
        read.nextSequence = r.sequence + 1;
        pending.push_back(r);
      }
    } else if (w[0] == "d" && w.size() == 2) {
      // Removes from the front alone, which suffices as the sequences ascend: "d 8" with 5, 6 and
      // 8 pending leaves 8.
      std::uint64_t before = 0;
      ok = Number(w[1], &before);
      while (ok && !pending.empty() && pending.front().sequence < before) pending.pop_front();
    } else if (w[0] == "x" && w.size() == 3) {
      // The end is not included: "x 5 8" removes 5, 6 and 7. They may lie behind older readings
      // that were in flight at the time, so the whole list is searched.
      std::uint64_t from = 0, to = 0;
      ok = Number(w[1], &from) && Number(w[2], &to);
      if (ok)
        std::erase_if(pending, [&](const QueuedReading& r) { return r.sequence >= from && r.sequence < to; });
    }
    if (!ok) {
      // A line with a right checksum that makes no sense ends the replay like a damaged one.
      read.cut = true;
      break;
    }
  }
  if (!header) {
    *error = "not a journal of this version";
    return false;
  }
  read.pending.assign(pending.begin(), pending.end());
  *content = std::move(read);
  return true;
}

// Returns null with *error set when any step fails, and fills *earlier on success alone. A file
// that cannot be read, is no journal or belongs to another key is left in place, not written over.
std::unique_ptr<OutboxJournal> OutboxJournal::Open(const std::string& path, const std::string& key,
                                                   JournalContent* earlier, std::string* error,
                                                   JournalSettings settings) {
  // Either separator counts. A slash at position 0 is the root, which needs no making.
  const std::size_t slash = path.find_last_of("/\\");
  if (slash != std::string::npos && slash > 0 && !journal_file::MakeFolders(path.substr(0, slash), error))
    return nullptr;
  // Taken before the file is read and kept by the journal until Close, so that it covers the
  // reading, the rewriting and the appending.
  auto lock = std::make_unique<journal_file::Lock>();
  if (!lock->Take(path + ".lock", error)) return nullptr;

  JournalContent content;
  // A missing or empty file has no header to give a key; with this one preset it passes the
  // comparison below as a new journal.
  content.key = key;
  std::string why;
  const SmallFile file = ReadSmallFile(path, kLargestJournal);
  if (file.status == SmallFileStatus::Read) {
    if (!file.content.empty() && !ParseJournal(file.content, &content, &why)) {
      *error = path + " is no journal (" + why + ")";
      return nullptr;
    }
    if (content.key != key) {
      *error = path + " holds the readings of " + content.key;
      return nullptr;
    }
  } else if (file.status != SmallFileStatus::Missing) {
    *error = "cannot read " + path + ": " + SmallFileReason(file);
    return nullptr;
  }

  // Written anew with only what is pending, so that a cut end is gone
  // before anything is appended after it.
  std::string text = JournalHeader(key);
  for (const QueuedReading& r : content.pending) AppendJournalReading(r, &text);
  const std::string fresh = path + ".new";
  journal_file::File out;
  // Written and synced under another name first: path goes on naming the old file until the new
  // one is complete on the disk.
  bool ok = journal_file::CreateEmpty(fresh, &out, error) && journal_file::WriteAll(out, text.data(), text.size(), error) &&
            journal_file::SyncData(out, error);
  journal_file::Close(&out);
  // Opened by its final name after the replacement, for the appends of the writer thread.
  ok = ok && journal_file::Replace(fresh, path, error) && journal_file::OpenAppend(path, &out, error);
  if (!ok) {
    journal_file::Remove(fresh);
    *error = path + ": " + *error;
    return nullptr;
  }
  auto journal = std::unique_ptr<OutboxJournal>(
      new OutboxJournal(path, key, settings, out, std::move(lock), content.pending));
  // The size Pass starts from when it decides whether to compact.
  journal->m_fileBytes = text.size();
  *earlier = std::move(content);
  return journal;
}

// The thread starts within the initialiser list and uses the other members, so they must be
// declared before m_thread: members are initialised in the order of their declaration.
OutboxJournal::OutboxJournal(std::string path, std::string key, JournalSettings settings, journal_file::File file,
                             std::unique_ptr<journal_file::Lock> lock, std::vector<QueuedReading> pending)
    : m_path(std::move(path)),
      m_key(std::move(key)),
      m_settings(settings),
      m_lock(std::move(lock)),
      m_file(file),
      m_pending(pending.begin(), pending.end()),
      m_thread([this] { Run(); }) {}

OutboxJournal::~OutboxJournal() { Close(); }

// Called with the outbox's lock held, so it just notes the reading and leaves the disk to the
// thread. No wake is needed while the thread waits for a deadline, since the new reading's own
// deadline is later than that.
void OutboxJournal::Added(const QueuedReading& reading) {
  bool wake;
  {
    std::lock_guard lock(m_mutex);
    if (m_failed) return;
    m_added.push_back({reading, SteadyClock::now()});
    wake = m_sleeping;
    m_sleeping = false;
  }
  if (wake) m_wake.notify_one();
}

// Wakes nobody. Outbox::Add follows a drop with Added for the new reading, and that call wakes the
// thread if it sleeps.
void OutboxJournal::Dropped(std::uint64_t sequence) {
  std::lock_guard lock(m_mutex);
  m_dropped.push_back(sequence);
}

void OutboxJournal::DoneBefore(std::uint64_t sequence) {
  bool wake;
  {
    std::lock_guard lock(m_mutex);
    if (sequence <= m_doneBefore) return;
    m_doneBefore = sequence;
    // Asleep with nothing in the file, the thread has nothing to mark as done; the new value is
    // picked up by the next Intake.
    wake = m_sleeping && m_wakeOnDone;
    if (wake) m_sleeping = false;
  }
  if (wake) m_wake.notify_one();
}

// The handler runs on the writer thread, without the lock. It must not call Close, which joins
// that very thread. One set after a failure is not called for it; failed and Close still tell.
void OutboxJournal::SetFailureHandler(Message handler) {
  std::lock_guard lock(m_mutex);
  m_onFailure = std::move(handler);
}

// Can be called again, as the destructor does: the work is done once, and later calls return the
// same result.
bool OutboxJournal::Close(std::string* error) {
  std::call_once(m_closeOnce, [this] {
    {
      std::lock_guard lock(m_mutex);
      m_finishing = true;
    }
    m_wake.notify_one();
    // From here on m_file and m_pending have no other user, so this thread may close the one and
    // look at the other.
    m_thread.join();
    journal_file::Close(&m_file);
    std::lock_guard lock(m_mutex);
    // Nothing left for a next start: nothing is left behind.
    if (!m_failed && m_pending.empty()) journal_file::Remove(m_path);
    // Released last, when the file is closed and, if empty of readings, removed.
    m_lock.reset();
  });
  std::lock_guard lock(m_mutex);
  if (m_failed && error) *error = m_failure;
  return !m_failed;
}

bool OutboxJournal::failed() {
  std::lock_guard lock(m_mutex);
  return m_failed;
}

void OutboxJournal::Run() {
#ifdef __linux__
  // Named for top -H and the benchmark, beside the network thread.
  pthread_setname_np(pthread_self(), "mqtt-journal");
#endif
  auto lastPass = SteadyClock::now();
  std::unique_lock lock(m_mutex);
  for (;;) {
    // Read before the pass. If Close sets m_finishing while a pass is running, the loop goes round
    // once more, and that last pass takes in what arrived meanwhile.
    const bool finishing = m_finishing;
    Intake();
    // A reading is written at most `within` after it was queued, unless
    // the broker has acknowledged it by then: while the broker is there,
    // nothing is written at all. What is done is marked within `within`
    // of the last pass, without haste (a reading marked late is at worst
    // sent twice).
    std::optional<SteadyClock::time_point> due;
    // The front is the oldest, so its deadline is the earliest of the unwritten ones.
    if (!m_unwritten.empty()) due = m_unwritten.front().queued + m_settings.within;
    // With a within of 10 s, a reading queued at 12 s and a last pass at 5 s, the pass is due at
    // min(22, 15) = 15 s, and it writes the reading along with the mark.
    if (m_markDue) due = std::min(due.value_or(SteadyClock::time_point::max()), lastPass + m_settings.within);
    if (finishing || (due && SteadyClock::now() >= *due)) {
      // Pass takes the mutex itself, and its disk writes must not hold up Added and with it the
      // threads that queue readings.
      lock.unlock();
      lastPass = SteadyClock::now();
      std::string why;
      const bool ok = Pass(&why);
      lock.lock();
      if (!ok) {
        // A failure is final: the thread ends, and Added takes nothing more.
        m_failed = true;
        m_failure = m_path + ": " + why;
        m_added.clear();
        m_dropped.clear();
        // Copied under the lock and called after it is released, so that the handler may call
        // failed.
        const Message handler = m_onFailure;
        const std::string said = m_failure;
        lock.unlock();
        if (handler) handler(said);
        return;
      }
      if (finishing) return;
      continue;
    }
    if (due) {
      // New arrivals do not cut this wait short. That gives acknowledgements time to come in, and
      // Intake then discards those readings unwritten.
      m_wake.wait_until(lock, *due, [this] { return m_finishing; });
    } else {
      // Nothing to write: the next reading wakes it, and an
      // acknowledgement of what the file holds.
      m_sleeping = true;
      // With readings in the file, an acknowledgement must wake the thread to mark them done;
      // otherwise it would leave them to be sent again by the next run.
      m_wakeOnDone = !m_pending.empty();
      m_wake.wait(lock, [this] { return !m_sleeping || m_finishing; });
      m_sleeping = false;
    }
  }
}

// The caller holds m_mutex. Arrivals come first, because a done mark or a drop may concern a
// reading that was added since the last call.
void OutboxJournal::Intake() {
  for (Arrival& a : m_added) m_unwritten.push_back(std::move(a));
  m_added.clear();
  const std::uint64_t done = m_doneBefore;
  while (!m_unwritten.empty() && m_unwritten.front().reading.sequence < done) m_unwritten.pop_front();
  // m_pending mirrors the readings in the file, so removing one here calls for a mark on the disk,
  // unlike the unwritten ones above.
  while (!m_pending.empty() && m_pending.front().sequence < done) {
    m_pending.pop_front();
    m_markDue = true;
  }
  for (const std::uint64_t sequence : m_dropped) {
    // Dropped before it was written: nothing to say.
    const auto unwritten = std::find_if(m_unwritten.begin(), m_unwritten.end(),
                                        [&](const Arrival& a) { return a.reading.sequence == sequence; });
    if (unwritten != m_unwritten.end()) {
      m_unwritten.erase(unwritten);
      continue;
    }
    const auto written = std::find_if(m_pending.begin(), m_pending.end(),
                                      [&](const QueuedReading& r) { return r.sequence == sequence; });
    // In neither list: the done mark has covered it already, and it needs no line of its own.
    if (written == m_pending.end()) continue;
    m_pending.erase(written);
    m_droppedWritten.push_back(sequence);
    m_markDue = true;
  }
  m_dropped.clear();
}

// Gathers the work under the lock and writes without it. m_pending is changed outside the lock
// too, which works because no other thread touches it before Close has joined this one.
bool OutboxJournal::Pass(std::string* error) {
  std::vector<Arrival> unwritten;
  std::vector<std::uint64_t> dropped;
  std::uint64_t doneBefore = 0;
  {
    std::lock_guard lock(m_mutex);
    // Once more, as Run gave up the lock in between: what was acknowledged since then need not be
    // written.
    Intake();
    unwritten.assign(std::make_move_iterator(m_unwritten.begin()), std::make_move_iterator(m_unwritten.end()));
    m_unwritten.clear();
    dropped.swap(m_droppedWritten);
    doneBefore = m_doneBefore;
    m_markDue = false;
  }
  m_text.clear();
  for (const Arrival& a : unwritten) {
    AppendJournalReading(a.reading, &m_text);
    m_pending.push_back(a.reading);
  }
  // A full queue drops the oldest waiting: runs of sequences, one line each.
  std::sort(dropped.begin(), dropped.end());
  // Dropped sequences 4, 5, 6 and 9 become "x 4 7" and "x 9 10".
  for (std::size_t i = 0; i < dropped.size();) {
    std::size_t j = i + 1;
    while (j < dropped.size() && dropped[j] == dropped[j - 1] + 1) ++j;
    const std::size_t start = m_text.size();
    m_text += "x ";
    AppendNumber(&m_text, static_cast<std::int64_t>(dropped[i]));
    m_text += ' ';
    AppendNumber(&m_text, static_cast<std::int64_t>(dropped[j - 1] + 1));
    EndLine(&m_text, start);
    i = j;
  }
  // One mark stands for all acknowledgements up to it, and it is left out when it has not moved
  // since the last one.
  if (doneBefore > m_writtenDone) {
    const std::size_t start = m_text.size();
    m_text += "d ";
    AppendNumber(&m_text, static_cast<std::int64_t>(doneBefore));
    EndLine(&m_text, start);
    m_writtenDone = doneBefore;
  }
  // What was due has been acknowledged meanwhile: no write and no sync.
  if (m_text.empty()) return true;
  const std::size_t live = m_pending.size() * kReadingLineBytes;
  // Both conditions must hold. With 1000 readings pending, live is 56000 bytes, so the file must
  // also pass 112000; without this second test a file full of pending readings would be rewritten
  // on each pass and hardly shrink. The lines in m_text are not lost: m_pending already holds
  // their effect.
  if (m_fileBytes + m_text.size() > m_settings.compactBytes && m_fileBytes + m_text.size() > 2 * live)
    return Compact(error);
  if (!journal_file::WriteAll(m_file, m_text.data(), m_text.size(), error) || !journal_file::SyncData(m_file, error))
    return false;
  m_fileBytes += m_text.size();
  return true;
}

// Replaces the file by a header and the pending readings. Done marks and dropped ranges fall away,
// since the readings they speak of are no longer in it. Pass must have brought m_pending up to
// date first.
bool OutboxJournal::Compact(std::string* error) {
  m_text = JournalHeader(m_key);
  for (const QueuedReading& r : m_pending) AppendJournalReading(r, &m_text);
  const std::string fresh = m_path + ".new";
  journal_file::File out;
  bool ok = journal_file::CreateEmpty(fresh, &out, error) && journal_file::WriteAll(out, m_text.data(), m_text.size(), error) &&
            journal_file::SyncData(out, error);
  journal_file::Close(&out);
  // Windows renames no file over one that is open.
  if (ok) journal_file::Close(&m_file);
  // m_file must be opened anew, as it was closed above and belonged to the file now replaced. A
  // failure here fails the pass, and Run then ends the thread.
  ok = ok && journal_file::Replace(fresh, m_path, error) && journal_file::OpenAppend(m_path, &m_file, error);
  if (!ok) {
    journal_file::Remove(fresh);
    return false;
  }
  m_fileBytes = m_text.size();
  return true;
}

}  // namespace movra::publish
