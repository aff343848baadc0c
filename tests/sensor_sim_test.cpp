// SPDX-License-Identifier: GPL-3.0-or-later
// The sensor transactions over a real tty against the simulated sensor.
#include <gtest/gtest.h>

#include <memory>

#include "eventually.h"
#include "modbus_frame.h"
#include "sensor_transactions.h"
#include "serial_link.h"
#include "simulated_sensor.h"

namespace movra {
namespace {

using namespace std::chrono_literals;
using sim::SimFaults;
using sim::SimSettings;
using sim::SimulatedSensor;

// Runs the read, zero and settings transactions through a real SerialLink and checks both the
// result and the simulated sensor's own state. SetUp starts a sensor with a fixed count of 12345
// and opens the link at 38400 without parity and with two stop bits. Tests then use Read, and call
// Open again whenever the sensor has moved to another line setting. A link left at the old setting
// gets timeouts, and the tests use that as proof that the change took effect.
class SensorOnPty : public testing::Test {
 protected:
  void SetUp() override {
    SimSettings settings;
    settings.fixedCount = 12345;
    settings.applyDelayMs = 30;  // a new setting takes the sensor a moment after its answer
    sensor = std::make_unique<SimulatedSensor>(settings);
    ASSERT_TRUE(sensor->Start());
    Open(38400, 0, 2);
  }
  // The old link is destroyed first, because a port takes one link at a time and the new one would
  // be refused as busy.
  void Open(std::uint32_t baud, std::uint8_t parity, std::uint8_t stopBits) {
    link.reset();
    link = std::make_unique<SerialLink>(sensor->portPath(), baud, parity, stopBits, 0ms);
    ASSERT_TRUE(link->Ready());
  }
  // The factor 0.001 turns the count 12345 into 12.345.
  ReadResult Read(std::uint8_t address = 1) { return ReadDisplacement(*link, address, 0.001, 1.0, 0.0); }

  std::unique_ptr<SimulatedSensor> sensor;
  std::unique_ptr<SerialLink> link;
};

TEST_F(SensorOnPty, ReadsSignedCounts) {
  EXPECT_EQ(Read().value, 12.345);
  sensor->SetFixedCount(-12345);
  EXPECT_EQ(Read().value, -12.345);
  EXPECT_EQ(Read(2).outcome, ReadOutcome::TimedOut) << "another address must not answer";
}

TEST_F(SensorOnPty, FaultyAnswersAreSkippedOrGiveTheTimeoutMarker) {
  struct Case {
    const char* name;
    SimFaults faults;
    ReadOutcome outcome;
  };
  SimFaults noise, stale, exception, badCrc, late, slow, silent;
  noise.noiseBytes = 7;
  stale.staleAddressByte = true;
  exception.exception = true;
  badCrc.badCrc = true;
  // The last byte comes after 250 ms, beyond the 200 ms limit, so a nearly whole answer still
  // counts as none.
  late.lastByteDelayMs = 250;
  slow.answerDelayMs = 60;  // well inside the 200 ms limit, whatever else the machine runs
  silent.silent = true;
  for (const Case& c : {Case{"noise", noise, ReadOutcome::Reading}, Case{"stale", stale, ReadOutcome::Reading},
                        Case{"slow", slow, ReadOutcome::Reading}, Case{"exception", exception, ReadOutcome::TimedOut},
                        Case{"bad_crc", badCrc, ReadOutcome::TimedOut}, Case{"late", late, ReadOutcome::TimedOut},
                        Case{"silent", silent, ReadOutcome::TimedOut}}) {
    sensor->SetFaults(c.faults);
    const ReadResult r = Read();
    EXPECT_EQ(r.outcome, c.outcome) << c.name;
    EXPECT_EQ(r.value, r.outcome == ReadOutcome::Reading ? 12.345 : kTimeoutMarker) << c.name;
    sensor->SetFaults({});
    std::this_thread::sleep_for(100ms);  // let a late answer land before the next case
    // A plain read on the same link shows that nothing of the faulty answer is left to spoil the
    // next one.
    EXPECT_EQ(Read().value, 12.345) << "after " << c.name;
  }
}

TEST_F(SensorOnPty, ZeroMakesTheCountZero) {
  const ZeroResult z = ZeroSensor(*link, 1, 0x0001);
  EXPECT_TRUE(z.written);
  EXPECT_TRUE(z.answered);
  EXPECT_EQ(Read().value, 0.0);
  // Function 0x06 writes a single register. front() is the first request the sensor saw, so the
  // write has to come ahead of the read made above.
  const auto frame = BuildRequest(1, 0x06, 0x0800, 0x0001);
  EXPECT_EQ(sensor->requests().front(), std::vector<std::uint8_t>(frame.begin(), frame.end()));
}

TEST_F(SensorOnPty, NewAddressBaudAndParityTakeEffectAfterTheAnswer) {
  ASSERT_TRUE(WriteNewAddress(*link, 1, 7));
  // The sensor answers first and changes 30 ms later, so the write returning true does not yet
  // mean the new address is in force.
  EXPECT_TRUE(test::Eventually([&] { return sensor->address() == 7; }));
  EXPECT_EQ(Read(7).value, 12.345);

  ASSERT_TRUE(WriteBaudCode(*link, 7, 1));
  ASSERT_TRUE(test::Eventually([&] { return sensor->baudCode() == 1; }));
  EXPECT_EQ(Read(7).outcome, ReadOutcome::TimedOut) << "sensor is at 19200 now";
  // Only the sensor changed its rate; the link has to be opened anew to follow it.
  Open(19200, 0, 2);
  EXPECT_EQ(Read(7).value, 12.345);

  ASSERT_TRUE(WriteParityCode(*link, 7, 1));
  ASSERT_TRUE(test::Eventually([&] { return sensor->parityCode() == 1; }));
  EXPECT_EQ(Read(7).outcome, ReadOutcome::TimedOut) << "sensor is at odd parity now";
  // Parity code 1 comes with one stop bit, hence 1 and 0 in place of 0 and 2.
  Open(19200, 1, 0);
  EXPECT_EQ(Read(7).value, 12.345);
}

}  // namespace
}  // namespace movra
