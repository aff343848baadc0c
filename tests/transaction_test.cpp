// SPDX-License-Identifier: GPL-3.0-or-later
// The read and zero transactions against a scripted port: decoding,
// resynchronisation, rejected answers and the time limits.
#include <gtest/gtest.h>

#include <limits>
#include <cstdio>
#include <fstream>
#include <string>

#include <unistd.h>
#ifndef _WIN32
#include <sys/stat.h>
#include <sys/wait.h>
#endif

#include "answer_scanner.h"
#include "calibration.h"
#include "fake_transport.h"
#include "modbus_frame.h"
#include "number_text.h"
#include "sensor_transactions.h"

namespace movra {
namespace {

using namespace std::chrono_literals;
using test::FakeTransport;
using test::ReadAnswer;
using test::WithCrc;
using Bytes = std::vector<std::uint8_t>;

// Runs the sensor transactions against a FakeTransport whose script pairs a delay with the bytes
// that then arrive, and checks both what comes back and what was written to the port. The
// parameterised suites run one test body per table row, so a new case is a new row. The time
// limits are measured on the real clock: the lower bounds are the limits themselves, the upper
// ones leave room for a busy machine. The last part puts calibration text into a file named after
// the process and reads it into k and b, which start from known values so that an untouched one
// shows.
Bytes Concat(std::initializer_list<Bytes> parts) {
  Bytes all;
  for (const auto& p : parts) all.insert(all.end(), p.begin(), p.end());
  return all;
}

struct DecodeCase {
  const char* name;
  // Zero means positive; the rows try 0x01, 0x80 and 0xFF, and each must give a negative reading.
  // The count beside it is a plain magnitude of up to 24 bits, not two's complement.
  std::uint8_t sign;
  std::uint32_t count;
  double resolution, k, b;
  const char* shown;  // as "%f" prints it: no single-precision noise
};

class Decoding : public testing::TestWithParam<DecodeCase> {};

// The order matters once there is an offset. For gain_offset_neg, 12345 * 0.001 is 12.345, the
// sign makes it -12.345, the gain -24.69 and the offset -24.19; a sign applied last would give
// -25.19.
TEST_P(Decoding, SignMagnitudeThenResolutionThenGainThenOffset) {
  const DecodeCase& c = GetParam();
  FakeTransport port;
  port.script = {{0ms, ReadAnswer(1, c.sign, c.count)}};
  const ReadResult r = ReadDisplacement(port, 1, c.resolution, c.k, c.b);
  ASSERT_EQ(r.outcome, ReadOutcome::Reading);
  EXPECT_EQ(FormatFixed(r.value), c.shown);
}

// The row's name becomes part of the test's name, so it must be unique in the table and made of
// letters, digits and underscores, as GoogleTest demands.
INSTANTIATE_TEST_SUITE_P(
    Answers, Decoding,
    testing::Values(DecodeCase{"positive", 0x00, 12345, 0.001, 1.0, 0.0, "12.345000"},
                    DecodeCase{"negative", 0x01, 12345, 0.001, 1.0, 0.0, "-12.345000"},
                    DecodeCase{"sign_80", 0x80, 12345, 0.001, 1.0, 0.0, "-12.345000"},
                    DecodeCase{"sign_ff", 0xFF, 12345, 0.001, 1.0, 0.0, "-12.345000"},
                    DecodeCase{"thousandths_14981", 0x00, 14981, 0.001, 1.0, 0.0, "14.981000"},
                    DecodeCase{"thousandths_8900", 0x00, 8900, 0.001, 1.0, 0.0, "8.900000"},
                    DecodeCase{"ten_thousandths", 0x00, 12345, 0.0001, 1.0, 0.0, "1.234500"},
                    DecodeCase{"gain_offset_pos", 0x00, 12345, 0.001, 2.0, 0.5, "25.190000"},
                    DecodeCase{"gain_offset_neg", 0x01, 12345, 0.001, 2.0, 0.5, "-24.190000"},
                    DecodeCase{"just_above_minus_50", 0x01, 49999, 0.001, 1.0, 0.0, "-49.999000"},
                    DecodeCase{"full_scale", 0x00, 0xFFFFFF, 0.001, 1.0, 0.0, "16777.215000"}),
    [](const testing::TestParamInfo<DecodeCase>& info) { return std::string(info.param.name); });

// With k = 1e308 the product 12.345 * 1e308 is 1.2345e309, past the largest double (about
// 1.8e308), so finite inputs overflow as well. The outcome differs from a timeout although the
// value is the same marker.
TEST(ReadDisplacement, ACalibrationThatGivesNoFiniteNumberIsNoReading) {
  for (const double k : {1e308, std::numeric_limits<double>::infinity()}) {
    FakeTransport port;
    port.script = {{0ms, ReadAnswer(1, 0, 12345)}};
    const ReadResult r = ReadDisplacement(port, 1, 0.001, k, 0.0);
    EXPECT_EQ(r.outcome, ReadOutcome::NotFinite) << k;
    EXPECT_TRUE(r.answered) << "the sensor did answer";
    EXPECT_EQ(r.value, kTimeoutMarker);
  }
}

// The preloaded answer is valid in itself and would read 0.999000. Getting 12.345000 shows that it
// was thrown away before the request went out.
TEST(ReadDisplacement, SendsTheReadRequestAfterEmptyingTheQueue) {
  FakeTransport port;
  port.Preload(ReadAnswer(1, 0, 999));  // a late answer to an earlier request
  port.script = {{5ms, ReadAnswer(1, 0, 12345)}};
  const ReadResult r = ReadDisplacement(port, 1, 0.001, 1.0, 0.0);
  ASSERT_EQ(port.written.size(), 1u);
  // Address 1, function 3, start register 0, two registers, then the CRC with its low byte first.
  EXPECT_EQ(port.written[0], (Bytes{0x01, 0x03, 0x00, 0x00, 0x00, 0x02, 0xC4, 0x0B}));
  EXPECT_EQ(FormatFixed(r.value), "12.345000");
}

struct ResyncCase {
  const char* name;
  Bytes before;  // what arrives ahead of the real answer
  // Rejects expected on the way to the good answer, counted by kind. Bytes skipped while looking
  // for the address count as none of them.
  std::uint32_t badCrc, exception, malformed;
};

class Resync : public testing::TestWithParam<ResyncCase> {};

TEST_P(Resync, OnlyAVerifiedAnswerBecomesTheReading) {
  const ResyncCase& c = GetParam();
  FakeTransport port;
  // The junk and the answer arrive in one piece, so the scanner must find the boundary from the
  // bytes and cannot lean on a pause between them.
  port.script = {{0ms, Concat({c.before, ReadAnswer(1, 0, 12345)})}};
  const ReadResult r = ReadDisplacement(port, 1, 0.001, 1.0, 0.0);
  ASSERT_EQ(r.outcome, ReadOutcome::Reading);
  EXPECT_EQ(FormatFixed(r.value), "12.345000");
  EXPECT_EQ(r.rejects.badCrc, c.badCrc);
  EXPECT_EQ(r.rejects.exception, c.exception);
  EXPECT_EQ(r.rejects.malformed, c.malformed);
  // The answer was taken to its last byte, with nothing left over that the next read might meet.
  EXPECT_EQ(port.queued(), 0u);
}

// In address_inside_noise 0x55 is skipped uncounted, 01 99 fails on the function and 01 03 05 on
// the length, which must be 4: two malformed. In stale_address_byte the second 01 breaks the first
// attempt and must itself start the real answer, or the reading would be lost.
INSTANTIATE_TEST_SUITE_P(
    Streams, Resync,
    testing::Values(
        ResyncCase{"noise_without_address", {0x00, 0x07}, 0, 0, 0},
        ResyncCase{"stale_address_byte", {0x01}, 0, 0, 1},
        ResyncCase{"echo_of_a_write", {0x01, 0x06, 0x02, 0x00, 0x00, 0x07, 0xC9, 0xB0}, 0, 0, 1},
        ResyncCase{"exception_answer", WithCrc({0x01, 0x83, 0x04}), 0, 1, 0},
        ResyncCase{"answer_with_bad_crc", {0x01, 0x03, 0x04, 0x00, 0x00, 0x00, 0x07, 0x00, 0x00}, 1, 0, 0},
        ResyncCase{"address_inside_noise", {0x55, 0x01, 0x99, 0x01, 0x03, 0x05}, 0, 0, 2}),
    [](const testing::TestParamInfo<ResyncCase>& info) { return std::string(info.param.name); });

// One scanner takes three answers in a row with no reset between them, so a finished answer must
// leave nothing behind that shifts the next.
TEST(ReadAnswerScanner, BytesAfterACompleteAnswerStartANewSearch) {
  ReadAnswerScanner scanner(1);
  for (const std::uint32_t count : {12345u, 777u, 42u}) {
    const Bytes answer = ReadAnswer(1, 0, count);
    for (std::size_t i = 0; i + 1 < answer.size(); ++i) EXPECT_FALSE(scanner.Push(answer[i]));
    ASSERT_TRUE(scanner.Push(answer.back()));
    const std::uint8_t* a = scanner.answer();
    // Bytes 4 to 6 hold the count, high byte first, after address, function, length and sign:
    // 12345 is 0x003039, sent as 00 30 39.
    EXPECT_EQ((std::uint32_t{a[4]} << 16) | (std::uint32_t{a[5]} << 8) | a[6], count);
  }
}

TEST(ReadDisplacement, RejectedAnswersAloneGiveTheTimeoutMarker) {
  // An exception answer, a full answer with a wrong CRC and one a byte short. None of them may end
  // the wait early, since a good answer could still follow.
  for (const Bytes& answer : {WithCrc({0x01, 0x83, 0x02}),
                              Bytes{0x01, 0x03, 0x04, 0x00, 0x00, 0x30, 0x39, 0x12, 0x34},
                              Bytes{0x01, 0x03, 0x04, 0x00, 0x00, 0x30, 0x39, 0xC4}}) {
    FakeTransport port;
    port.script = {{0ms, answer}};
    const auto start = Clock::now();
    const ReadResult r = ReadDisplacement(port, 1, 0.001, 1.0, 0.0);
    EXPECT_EQ(r.outcome, ReadOutcome::TimedOut);
    EXPECT_EQ(r.value, kTimeoutMarker);
    EXPECT_GE(Clock::now() - start, 200ms);
  }
}

// The first eight bytes come at once and the last after 230 ms, beyond the 200 ms limit. The
// answer would then be complete and its CRC right, yet it must not count.
TEST(ReadDisplacement, ANinthByteTakenAfterTheLimitIsATimeout) {
  Bytes answer = ReadAnswer(1, 0, 12345);
  const std::uint8_t last = answer.back();
  answer.pop_back();
  FakeTransport port;
  port.script = {{0ms, answer}, {230ms, {last}}};
  EXPECT_EQ(ReadDisplacement(port, 1, 0.001, 1.0, 0.0).outcome, ReadOutcome::TimedOut);

  // 100 ms inside the limit: in time even for a thread woken late.
  FakeTransport inTime;
  inTime.script = {{0ms, answer}, {100ms, {last}}};
  EXPECT_EQ(ReadDisplacement(inTime, 1, 0.001, 1.0, 0.0).outcome, ReadOutcome::Reading);
}

TEST(ReadDisplacement, NoReadingWithoutARequestButTheFullLimitPasses) {
  struct Case {
    bool ready, writes;
    ReadOutcome outcome;
    // The fake also records a write that it then reports as failed, hence 1 for WriteFailed, while
    // a port that is not ready is not written to at all.
    std::size_t writes_seen;
  };
  for (const Case c : {Case{false, true, ReadOutcome::NotReady, 0},
                       Case{true, false, ReadOutcome::WriteFailed, 1}}) {
    FakeTransport port;
    port.isReady = c.ready;
    port.writeSucceeds = c.writes;
    const auto start = Clock::now();
    const ReadResult r = ReadDisplacement(port, 1, 0.001, 1.0, 0.0);
    EXPECT_EQ(r.outcome, c.outcome);
    EXPECT_EQ(r.value, kTimeoutMarker);
    EXPECT_EQ(port.written.size(), c.writes_seen);
    EXPECT_GE(Clock::now() - start, 200ms);
    EXPECT_LT(Clock::now() - start, 600ms);
  }
}

// A failed port has an outcome of its own, but the call still takes the full limit and does not
// return at once.
TEST(ReadDisplacement, AHungUpPortWaitsOutTheLimit) {
  FakeTransport port;
  port.failed = true;
  const auto start = Clock::now();
  EXPECT_EQ(ReadDisplacement(port, 1, 0.001, 1.0, 0.0).outcome, ReadOutcome::PortFailed);
  EXPECT_GE(Clock::now() - start, 200ms);
}

// A stray 0x09 arrives ahead of the echo, nine bytes in all, and the zeroing still counts as
// answered. The request is the same eight bytes as the echo.
TEST(ZeroSensor, WritesTheConfirmValueAndWaitsForEightBytes) {
  FakeTransport port;
  const Bytes echo{0x01, 0x06, 0x08, 0x00, 0x00, 0x01, 0x4A, 0x6A};
  port.script = {{0ms, Concat({{0x09}, echo})}};
  const ZeroResult r = ZeroSensor(port, 1, 0x0001);
  EXPECT_TRUE(r.written);
  EXPECT_TRUE(r.answered);
  EXPECT_EQ(port.written.at(0), echo);
}

// Written and answered are separate results: the command went out, and silence does not turn that
// into a failed write.
TEST(ZeroSensor, ASilentSensorEndsTheWaitAfter300Ms) {
  FakeTransport port;
  const auto start = Clock::now();
  const ZeroResult r = ZeroSensor(port, 1, 0x0001);
  const auto took = Clock::now() - start;
  EXPECT_TRUE(r.written);
  EXPECT_FALSE(r.answered);
  EXPECT_GE(took, 300ms);
  EXPECT_LT(took, 700ms);
}

// Looking at port.written as well as at the results shows that the port was not even tried, since
// the fake keeps failed writes too.
TEST(RegisterWrites, NothingIsWrittenToALinkThatIsNotReady) {
  FakeTransport port;
  port.isReady = false;
  EXPECT_FALSE(WriteNewAddress(port, 1, 7));
  EXPECT_FALSE(WriteBaudCode(port, 1, 1));
  EXPECT_FALSE(WriteParityCode(port, 1, 2));
  EXPECT_FALSE(ZeroSensor(port, 1, 1).written);
  EXPECT_TRUE(port.written.empty());
}

class CalibrationFile : public testing::Test {
 protected:
  // ctest runs each test in its own process, side by side.
  std::string path = testing::TempDir() + "kbVal-" + std::to_string(::getpid()) + ".txt";
  // The stream is a temporary that closes at the end of the statement, so the text is on disk
  // before the reader opens the file. Each call replaces the earlier content.
  void Write(const char* text) { std::ofstream(path) << text; }
  void TearDown() override { std::remove(path.c_str()); }
};

TEST_F(CalibrationFile, ScanfSemanticsAndOnlyFiniteValues) {
  struct Case {
    const char* text;
    double k, b;  // starting from k 7, b 9
    CalibrationRead read;
  };
  using R = CalibrationRead;
  // 1e390, too large for a double however its exponent's sign reads; and
  // 1e-391 * 1e10, too small.
  const std::string huge = "1" + std::string(400, '0') + "e-10,0.5";
  const std::string tiny = "0." + std::string(400, '0') + "1e10,2";
  // Only the start is looked at: what follows may be as long as it likes.
  const std::string longer = "2,0.5 " + std::string(5000, '#');
  // k and b are stored one by one, each if it parsed and is finite, while Read needs both: "2.5"
  // sets k and leaves b at 9, "inf,2" leaves k at 7 and sets b. Blanks may follow the comma but
  // not precede it, so "2.5 ,1" stops after k. An underflow to 0 is finite and counts as read.
  for (const Case c : {Case{huge.c_str(), 7.0, 0.5, R::NoValidPair}, Case{tiny.c_str(), 0.0, 2.0, R::Read},
                       Case{"1.0,0.0", 1.0, 0.0, R::Read}, Case{"2.5", 2.5, 9.0, R::NoValidPair},
                       Case{"2.5, 1", 2.5, 1.0, R::Read}, Case{"2.5 ,1", 2.5, 9.0, R::NoValidPair},
                       Case{"  3,-0.25 trailing", 3.0, -0.25, R::Read}, Case{"+1.5e1,.25", 15.0, 0.25, R::Read},
                       Case{"0x1p1,-0x.8p0", 2.0, -0.5, R::Read}, Case{"abc", 7.0, 9.0, R::NoValidPair},
                       Case{"", 7.0, 9.0, R::NoValidPair}, Case{"1e999,0", 7.0, 0.0, R::NoValidPair},
                       Case{"nan,inf", 7.0, 9.0, R::NoValidPair}, Case{"inf,2", 7.0, 2.0, R::NoValidPair},
                       Case{"1e39,0", 1e39, 0.0, R::Read}, Case{"0.1,0.2", 0.1, 0.2, R::Read},
                       Case{longer.c_str(), 2.0, 0.5, R::Read}}) {
    Write(c.text);
    double k = 7.0, b = 9.0;
    EXPECT_EQ(ReadCalibrationFile(path.c_str(), k, b), c.read) << c.text;
    EXPECT_EQ(k, c.k) << c.text;
    EXPECT_EQ(b, c.b) << c.text;
  }
}

#ifndef _WIN32
// A FIFO's open would wait for a writer for ever, so the look is made in a
// child that an alarm ends: a hang fails the test instead of stopping it.
CalibrationRead ReadInAChild(const std::string& path) {
  const pid_t child = ::fork();
  // The child hands its result back as the exit status, with 100 kept for changed values, so no
  // CalibrationRead may have the value 100. It leaves through _exit, which skips the exit handlers
  // and buffers copied from the parent.
  if (child == 0) {
    ::alarm(5);
    double k = 1.5, b = 0.5;
    const CalibrationRead read = ReadCalibrationFile(path.c_str(), k, b);
    ::_exit(k == 1.5 && b == 0.5 ? static_cast<int>(read) : 100);
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  // SIGALRM ends the child without a normal exit. Read is returned for that because no caller here
  // expects it, so the comparison fails.
  if (!WIFEXITED(status)) return CalibrationRead::Read;  // the alarm: it waited
  EXPECT_NE(WEXITSTATUS(status), 100) << "k or b changed";
  return static_cast<CalibrationRead>(WEXITSTATUS(status));
}

TEST_F(CalibrationFile, OnlyARegularFileIsRead) {
  const std::string fifo = testing::TempDir() + "kbVal-fifo-" + std::to_string(::getpid());
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  struct Case {
    std::string path;
    CalibrationRead read;
  };
  // This file has to exist for the last row as well: a path beneath a regular file fails otherwise
  // than a missing name and must come back as Unreadable.
  Write("2,0.5");
  for (const Case& c : {Case{fifo, CalibrationRead::Unreadable}, Case{"/dev/null", CalibrationRead::Unreadable},
                        Case{testing::TempDir(), CalibrationRead::Unreadable},
                        Case{path + ".missing", CalibrationRead::Missing},
                        Case{path + "/under-a-file", CalibrationRead::Unreadable}}) {
    EXPECT_EQ(ReadInAChild(c.path), c.read) << c.path;
  }
  // The counterpart to the rows above: the regular file is read, and both values change. It cannot
  // block, so it needs no child.
  double k = 1.0, b = 0.0;
  EXPECT_EQ(ReadCalibrationFile(path.c_str(), k, b), CalibrationRead::Read);
  EXPECT_EQ(k, 2.0);
  EXPECT_EQ(b, 0.5);
  ::unlink(fifo.c_str());
}
#endif  // the Windows side: tests/win32/calibration_win32_test.cpp

// Nothing has been written at path here. The same k and b go through both failing calls, so one
// check at the end covers the two.
TEST_F(CalibrationFile, MissingAndUnreadableFilesChangeNothing) {
  double k = 1.5, b = 0.5;
  EXPECT_EQ(ReadCalibrationFile(path.c_str(), k, b), CalibrationRead::Missing);
  // A directory opens on Linux but does not read.
  EXPECT_EQ(ReadCalibrationFile(testing::TempDir().c_str(), k, b), CalibrationRead::Unreadable);
  EXPECT_EQ(k, 1.5);
  EXPECT_EQ(b, 0.5);
}

}  // namespace
}  // namespace movra
