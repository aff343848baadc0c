// SPDX-License-Identifier: GPL-3.0-or-later
// The outbox's journal: its lines read back as written (a value to its
// last bit, a reading without one, a judgement), a cut or garbled end
// taken for a power cut's; then an outbox with its journal, closed with
// readings unacknowledged, dropped or in flight, and a new outbox on the
// same journal: what it sends first, in which order, and what the file
// keeps meanwhile.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <random>
#include <thread>

#include "eventually.h"
#include "outbox_journal.h"

namespace movra::publish {
namespace {

using namespace std::chrono_literals;
using SteadyClock = std::chrono::steady_clock;

// Checks the journal at two levels. The first two tests build text with JournalHeader and
// AppendJournalReading and hand it to ParseJournal, with no file involved. The others drive an
// Outbox through Session: Add queues numbered readings, Send takes them and hands them over under
// ids, Ack answers by number, and another Session on the same path plays the next start. Readings
// are told apart by their time alone, which Numbered sets and NumberOf reads back.
const std::string kKey = "mqtt://127.0.0.1:1883/plant/g";

// Reading n: its time says which it is.
QueuedReading Numbered(int n) {
  // Reading 5 gets the time 1000005 ms after the epoch and the value 10.005; its judgement and
  // sequence stay at their defaults.
  return {WallClock::time_point{} + std::chrono::milliseconds(1000000 + n), 10.0 + n / 1000.0};
}
int NumberOf(const QueuedReading& r) {
  // The inverse of Numbered: 1000005 ms gives 5. It works on a reading from a journal too, as long
  // as the time keeps its milliseconds.
  return static_cast<int>(
      std::chrono::duration_cast<std::chrono::milliseconds>(r.time.time_since_epoch()).count() - 1000000);
}

// A folder of the test's own in the temporary folder, removed with all it
// holds; on both systems.
class Folder {
 public:
  // The random number keeps test processes running side by side out of each other's folders.
  Folder() {
    std::random_device random;
    m_path = (std::filesystem::temp_directory_path() / ("movra-journal-" + std::to_string(random()))).string();
    std::filesystem::create_directories(m_path);
  }
  // The overload with an error code reports a failed removal there instead of throwing it out of
  // the destructor, which would end the whole test program.
  ~Folder() {
    std::error_code ignored;
    std::filesystem::remove_all(m_path, ignored);
  }
  // A copy would remove the folder at its own end while the first one still uses it.
  Folder(const Folder&) = delete;
  Folder& operator=(const Folder&) = delete;
  const std::string& path() const { return m_path; }

 private:
  std::string m_path;
};

// Binary, so that sizes and line ends compare exactly on both systems. A file that cannot be
// opened reads as an empty string.
std::string Slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST(Journal, LinesReadBackAsWritten) {
  // The times go down to single nanoseconds, so a journal that rounded them to milliseconds would
  // fail here.
  std::vector<QueuedReading> written = {
      {WallClock::time_point(std::chrono::nanoseconds(1767225600123456789)), 12.345, gauge::Judgement::Within, 1},
      {WallClock::time_point(std::chrono::nanoseconds(1767225600173456789)), std::nullopt, std::nullopt, 2},
      {WallClock::time_point(std::chrono::nanoseconds(1767225600223456789)), -0.1 + 0.2, gauge::Judgement::Below, 3},
      {WallClock::time_point(std::chrono::nanoseconds(1767225600273456789)), 1e-7, gauge::Judgement::Above, 7},
  };
  std::string text = JournalHeader(kKey);
  for (const QueuedReading& r : written) AppendJournalReading(r, &text);
  JournalContent content;
  std::string error;
  ASSERT_TRUE(ParseJournal(text, &content, &error)) << error;
  EXPECT_EQ(content.key, kKey);
  EXPECT_FALSE(content.cut);
  // One past the last sequence, 7, and not one past the number of readings, which would give 5:
  // gaps in the sequence are kept.
  EXPECT_EQ(content.nextSequence, 8u);
  ASSERT_EQ(content.pending.size(), written.size());
  for (std::size_t i = 0; i < written.size(); ++i) {
    EXPECT_EQ(content.pending[i].time, written[i].time) << i;
    EXPECT_EQ(content.pending[i].value, written[i].value) << i << ": to the last bit";
    EXPECT_EQ(content.pending[i].judgement, written[i].judgement) << i;
    EXPECT_EQ(content.pending[i].sequence, written[i].sequence) << i;
  }
}

TEST(Journal, ACutOrGarbledEndIsGoneWithAllAfterIt) {
  std::string whole = JournalHeader(kKey);
  for (int n = 1; n <= 3; ++n) {
    QueuedReading r = Numbered(n);
    r.sequence = static_cast<std::uint64_t>(n);
    AppendJournalReading(r, &whole);
  }
  // Where the line of reading 3 starts; text cut here ends with the complete line of reading 2.
  const std::size_t third = whole.rfind("r 3 ");
  const std::size_t second = whole.rfind("r 2 ");
  std::string garbled = whole;
  // The marker "r 2 " takes four characters, so this is the third one after it. Swapping in 2 for
  // a 1, and 1 for anything else, changes it whatever it was.
  garbled[second + 6] = garbled[second + 6] == '1' ? '2' : '1';  // a digit of its time
  // A file can come out of a power cut with its new length but without the data, which then reads
  // as zeros.
  std::string zeros = whole.substr(0, third) + std::string(40, '\0');
  struct Case {
    const char* name;
    std::string text;
    std::vector<int> pending;
    bool cut;
  };
  // A line counts only with its line end, even if nothing else of it is missing. In the garbled
  // case the line of reading 3 is intact, yet goes too, as it follows a bad one.
  const Case cases[] = {
      {"whole", whole, {1, 2, 3}, false},
      {"the last line without its end", whole.substr(0, whole.size() - 1), {1, 2}, true},
      {"the last line half written", whole.substr(0, third + 7), {1, 2}, true},
      {"zeros where the last line should be", zeros, {1, 2}, true},
      {"a line whose checksum is wrong, and all after it", garbled, {1}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    JournalContent content;
    std::string error;
    // A cut end is no error: the parse succeeds and tells of it in content.cut.
    ASSERT_TRUE(ParseJournal(c.text, &content, &error)) << error;
    std::vector<int> got;
    for (const QueuedReading& r : content.pending) got.push_back(NumberOf(r));
    EXPECT_EQ(got, c.pending);
    EXPECT_EQ(content.cut, c.cut);
  }
  JournalContent content;
  std::string error;
  // Unlike a cut end, a first line that is not an accepted header makes the whole text refused.
  EXPECT_FALSE(ParseJournal("movra-outbox 2 " + kKey + " 00000000\n", &content, &error));
  EXPECT_FALSE(ParseJournal("user=me\npassword=secret\n", &content, &error));
}

// An outbox on a journal, connected, gathering nothing, and a pretend
// library: ids from 1 up in the order handed.
class Session {
 public:
  Session(const std::string& path, std::size_t queueLimit, JournalSettings settings = {.within = 10ms, .compactBytes = 256 * 1024})
      : box({"plant/g/reading", queueLimit, UINT64_MAX, 0ms}) {
    journal = OutboxJournal::Open(path, kKey, &earlier, &error, settings);
    // Without a journal the outbox is neither given one nor connected, so a test checks journal
    // before it goes on.
    if (!journal) return;
    // Before any Add: the earlier readings have to be in the queue ahead of new ones, and new
    // sequence numbers go on from the file's. The outbox gets a plain pointer; the session keeps
    // ownership.
    box.Keep(journal.get(), earlier.pending, earlier.nextSequence);
    box.Connected();
  }
  void Add(int from, int to) {
    for (int n = from; n <= to; ++n) box.Add(Numbered(n));
  }
  // Hands over what the outbox lets go; returns it, by number.
  std::vector<int> Send() {
    // The outbox is told the time, so a second passes here without any waiting.
    now += 1s;
    box.Take(now, sending);
    std::vector<int> numbers;
    for (const QueuedReading& r : sending.readings) {
      // One id for each reading, in the same order, filled in before Handed pairs them up.
      sending.readingIds.push_back(nextId);
      ids[NumberOf(r)] = nextId++;
      numbers.push_back(NumberOf(r));
    }
    box.Handed(sending, now);
    return numbers;
  }
  // at() throws for a number that was never sent, so a mistaken step fails the test instead of
  // acknowledging some other id.
  void Ack(int number) { box.Acknowledged(ids.at(number), now); }
  std::vector<std::string> notes() {
    std::vector<std::string> taken;
    box.TakeNotes(taken);
    return taken;
  }

  JournalContent earlier;
  std::string error;
  Outbox box;
  std::unique_ptr<OutboxJournal> journal;
  Sending sending;
  SteadyClock::time_point now = SteadyClock::now();
  int nextId = 1;
  std::map<int, int> ids;  // reading number -> message id
};

// Both ends are included.
std::vector<int> Range(int from, int to) {
  std::vector<int> r;
  for (int n = from; n <= to; ++n) r.push_back(n);
  return r;
}

TEST(JournalOfAnOutbox, TheNextStartSendsWhatTheBrokerDidNotAcknowledgeFirstInOrder) {
  struct Case {
    const char* name;
    std::size_t queueLimit;
    std::function<void(Session&)> steps;
    std::vector<int> first;  // what the next start sends before its own readings
  };
  const Case cases[] = {
      {"nothing sent", 10, [](Session& r) { r.Add(1, 5); }, Range(1, 5)},
      {"the acknowledged ones are done", 10,
       [](Session& r) {
         r.Add(1, 5);
         r.Send();
         r.Ack(1);
         r.Ack(2);
       },
       Range(3, 5)},
      {"in flight, not acknowledged: sent again", 10,
       [](Session& r) {
         r.Add(1, 3);
         r.Send();
         r.Add(4, 5);
       },
       Range(1, 5)},
      // QoS 1: at least once. What came after the oldest unacknowledged
      // one may go twice.
      {"acknowledged out of order: from the oldest not acknowledged on", 10,
       [](Session& r) {
         // Reading 3 goes again although acknowledged, because 2 before it was not.
         r.Add(1, 5);
         r.Send();
         r.Ack(1);
         r.Ack(3);
       },
       Range(2, 5)},
      {"a full queue drops the oldest waiting, and they stay dropped", 3,
       [](Session& r) {
         // Those in flight count towards the limit but are not dropped: with 1 and 2 sent, 3 fills
         // the queue, then 4 pushes out 3, 5 pushes out 4 and 6 pushes out 5.
         r.Add(1, 2);
         r.Send();
         r.Add(3, 6);
       },
       {1, 2, 6}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Folder folder;
    // The folder "outbox" does not exist yet; opening the journal has to make it.
    const std::string path = folder.path() + "/outbox/g.journal";
    {
      Session first(path, c.queueLimit);
      ASSERT_TRUE(first.journal) << first.error;
      EXPECT_TRUE(first.earlier.pending.empty());
      c.steps(first);
      // As after a kill: the outbox never finished.
      ASSERT_TRUE(first.journal->Close(&first.error)) << first.error;
    }
    // A limit far above the readings left, so that nothing is dropped at this start and the order
    // alone is tested.
    Session next(path, 100);
    ASSERT_TRUE(next.journal) << next.error;
    next.Add(100, 101);
    std::vector<int> want = c.first;
    want.push_back(100);
    want.push_back(101);
    EXPECT_EQ(next.Send(), want);
    EXPECT_EQ(next.notes(),
              std::vector<std::string>{"MQTT: " + std::to_string(c.first.size()) +
                                       " readings an earlier run did not publish go first"});
  }
}

TEST(JournalOfAnOutbox, PastTheBoundTheOldestOfAnEarlierRunAreDroppedAndCounted) {
  Folder folder;
  const std::string path = folder.path() + "/g.journal";
  {
    Session first(path, 100);
    ASSERT_TRUE(first.journal) << first.error;
    first.Add(1, 8);
  }
  // Eight were kept and five fit: 1 to 3 are dropped, 4 to 8 go.
  Session next(path, 5);
  ASSERT_TRUE(next.journal) << next.error;
  EXPECT_EQ(next.Send(), Range(4, 8));
  EXPECT_EQ(next.box.counts().dropped, 3u);
  EXPECT_EQ(next.notes(), (std::vector<std::string>{
                              "MQTT: 5 readings an earlier run did not publish go first",
                              "MQTT: 3 of the oldest readings of an earlier run were dropped (5 readings at most)"}));
}

TEST(JournalOfAnOutbox, WhatTheBrokerAcknowledgesInTimeIsNeverWritten) {
  Folder folder;
  const std::string path = folder.path() + "/g.journal";
  Session run(path, 100);
  ASSERT_TRUE(run.journal) << run.error;
  for (int n = 1; n <= 20; ++n) {
    run.Add(n, n);
    run.Send();
    run.Ack(n);
  }
  // Ten times the time a reading may wait unwritten.
  std::this_thread::sleep_for(100ms);
  // Opening writes the header at once; none of the twenty readings followed it.
  EXPECT_EQ(Slurp(path), JournalHeader(kKey));
  // The counterpart: left unacknowledged, a reading does reach the file, so the check above did
  // not pass merely because nothing is ever written.
  run.Add(21, 21);
  EXPECT_TRUE(test::Eventually([&] { return Slurp(path).size() > JournalHeader(kKey).size(); }, 5000ms))
      << "one that waits is written";
}

TEST(JournalOfAnOutbox, AReadingIsOnTheDiskSoonWithoutAnyCloseAndAllDoneLeavesNoFile) {
  Folder folder;
  const std::string path = folder.path() + "/g.journal";
  Session run(path, 100);
  ASSERT_TRUE(run.journal) << run.error;
  run.Add(1, 3);
  // Counts what a next start would find; text that does not parse counts as none.
  auto readingsOnDisk = [&] {
    JournalContent content;
    std::string error;
    return ParseJournal(Slurp(path), &content, &error) ? content.pending.size() : 0;
  };
  EXPECT_TRUE(test::Eventually([&] { return readingsOnDisk() == 3; }, 5000ms)) << Slurp(path);
  run.Send();
  for (int n = 1; n <= 3; ++n) run.Ack(n);
  EXPECT_TRUE(test::Eventually([&] { return readingsOnDisk() == 0; }, 5000ms)) << Slurp(path);
  ASSERT_TRUE(run.journal->Close(&run.error)) << run.error;
  EXPECT_FALSE(std::filesystem::exists(path)) << "nothing left for a next start";
}

TEST(JournalOfAnOutbox, OneProgramAtATime) {
  Folder folder;
  const std::string path = folder.path() + "/g.journal";
  Session first(path, 100);
  ASSERT_TRUE(first.journal) << first.error;
  Session second(path, 100);
  EXPECT_FALSE(second.journal);
  EXPECT_EQ(second.error, "in use by another program");
  // Closing gives the file free, even while the session that held it still exists.
  first.journal->Close();
  Session third(path, 100);
  EXPECT_TRUE(third.journal) << third.error;
}

TEST(JournalOfAnOutbox, WhatIsDoneIsWrittenAwayAndTheFileStaysSmall) {
  Folder folder;
  const std::string path = folder.path() + "/g.journal";
  {
    // A small bound, so that the file has to be compacted many times over the 400 readings.
    Session run(path, 100, {.within = 1ms, .compactBytes = 2048});
    ASSERT_TRUE(run.journal) << run.error;
    std::uintmax_t largest = 0;
    for (int n = 1; n <= 400; ++n) {
      run.Add(n, n);
      run.Send();
      // The last three stay unacknowledged and must survive whatever was written away around them.
      if (n <= 397) run.Ack(n);
      std::this_thread::sleep_for(1ms);
      std::error_code ignored;
      // Measured every round, since a peak in the middle would not show at the end. On an error
      // file_size returns the largest value there is, so the file has to be there each time.
      largest = std::max(largest, std::filesystem::file_size(path, ignored));
    }
    // 400 readings' lines are some 20 KB.
    EXPECT_LT(largest, 8192u);
  }
  Session next(path, 100);
  ASSERT_TRUE(next.journal) << next.error;
  EXPECT_EQ(next.Send(), Range(398, 400));
}

TEST(JournalOfAnOutbox, AFileOfAnotherBrokerOrNoJournalIsLeftAlone) {
  Folder folder;
  const std::string path = folder.path() + "/g.journal";
  // The temporary stream closes at the end of the statement, so the header is in the file before
  // the session opens it.
  std::ofstream(path, std::ios::binary) << JournalHeader("mqtt://other:1883/p");
  Session other(path, 100);
  EXPECT_FALSE(other.journal);
  EXPECT_NE(other.error.find("holds the readings of mqtt://other:1883/p"), std::string::npos) << other.error;
  std::ofstream(path, std::ios::binary) << "some file of the user's\n";
  Session none(path, 100);
  EXPECT_FALSE(none.journal);
  // Refusing is not enough: the file must not have been given a header or been emptied on the way.
  EXPECT_EQ(Slurp(path), "some file of the user's\n");
}

}  // namespace
}  // namespace movra::publish
