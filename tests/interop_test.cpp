// SPDX-License-Identifier: GPL-3.0-or-later
// libmodbus, a Modbus implementation we did not write, on the other side of
// the line: as a slave it checks our requests and CRCs and we check its
// answers; as a master it checks the simulated sensor's.
#include <gtest/gtest.h>
#include <modbus.h>

#include <atomic>
#include <cerrno>
#include <memory>
#include <thread>

#include "eventually.h"
#include "modbus_frame.h"
#include "pty_fixture.h"
#include "sensor_transactions.h"
#include "serial_link.h"
#include "simulated_sensor.h"

namespace movra {
namespace {

using namespace std::chrono_literals;
using test::Pty;

// Two pseudo-terminals joined master to master: our link on one, libmodbus
// on the other, both see a real tty.
class Bridge {
 public:
  Bridge() : m_thread([this] { Relay(); }) {}
  ~Bridge() {
    m_stop = true;
    m_thread.join();
  }
  Pty ours, theirs;

 private:
  void Relay() {
    while (!m_stop) {
      pollfd fds[2] = {{ours.master, POLLIN, 0}, {theirs.master, POLLIN, 0}};
      if (::poll(fds, 2, 20) <= 0) continue;
      std::uint8_t buf[256];
      for (int i = 0; i < 2; ++i) {
        if (!(fds[i].revents & POLLIN)) continue;
        const ssize_t n = ::read(fds[i].fd, buf, sizeof buf);
        if (n > 0) (void)::write(fds[1 - i].fd, buf, static_cast<std::size_t>(n));
      }
    }
  }
  std::atomic<bool> m_stop{false};
  std::thread m_thread;
};

TEST(Interop, LibmodbusSlaveAnswersOurRequests) {
  Bridge bridge;
  modbus_t* ctx = modbus_new_rtu(bridge.theirs.path.c_str(), 38400, 'N', 8, 2);
  ASSERT_NE(ctx, nullptr);
  modbus_set_slave(ctx, 1);
  ASSERT_EQ(modbus_connect(ctx), 0) << modbus_strerror(errno);
  modbus_mapping_t* map = modbus_mapping_new(0, 0, 0x0801, 0);
  ASSERT_NE(map, nullptr);
  map->tab_registers[0] = 0x0000;  // sign 0, count bits 23..16 = 0
  map->tab_registers[1] = 0x3039;  // 12345

  std::atomic<bool> stop{false};
  std::atomic<int> requests{0};
  std::thread slave([&] {
    modbus_set_indication_timeout(ctx, 0, 50'000);
    std::uint8_t query[MODBUS_RTU_MAX_ADU_LENGTH];
    while (!stop) {
      const int rc = modbus_receive(ctx, query);
      if (rc > 0) {
        modbus_reply(ctx, query, rc, map);
        ++requests;
      }
    }
  });

  SerialLink link(bridge.ours.path, 38400, 0, 2, 0ms);
  ASSERT_TRUE(link.Ready());
  EXPECT_FLOAT_EQ(ReadDisplacement(link, 1, 0.001f, 1.0f, 0.0f).value, 12.345f);
  map->tab_registers[0] = 0x0100;  // negative
  EXPECT_FLOAT_EQ(ReadDisplacement(link, 1, 0.001f, 1.0f, 0.0f).value, -12.345f);

  // libmodbus drops a request whose CRC is wrong, so the writes land only if ours are right.
  EXPECT_TRUE(ZeroSensor(link, 1, 0x0001).answered);
  EXPECT_TRUE(WriteBaudCode(link, 1, 1));
  EXPECT_TRUE(WriteParityCode(link, 1, 2));
  EXPECT_TRUE(WriteNewAddress(link, 1, 9));
  ASSERT_TRUE(test::Eventually([&] { return requests >= 6; }, 5s)) << requests;
  EXPECT_EQ(map->tab_registers[0x0800], 0x0001);
  EXPECT_EQ(map->tab_registers[0x0201], 1);
  EXPECT_EQ(map->tab_registers[0x0202], 2);
  EXPECT_EQ(map->tab_registers[0x0200], 9);

  stop = true;
  slave.join();
  modbus_mapping_free(map);
  modbus_close(ctx);
  modbus_free(ctx);
}

TEST(Interop, LibmodbusMasterReadsTheSimulatedSensor) {
  sim::SimSettings settings;
  settings.fixedCount = -4242;
  settings.applyDelayMs = 50;  // a sensor that takes its time over a new address
  sim::SimulatedSensor sensor(settings);
  ASSERT_TRUE(sensor.Start());
  modbus_t* ctx = modbus_new_rtu(sensor.slavePath().c_str(), 38400, 'N', 8, 2);
  ASSERT_NE(ctx, nullptr);
  modbus_set_slave(ctx, 1);
  ASSERT_EQ(modbus_connect(ctx), 0) << modbus_strerror(errno);
  std::uint16_t regs[2] = {};
  ASSERT_EQ(modbus_read_registers(ctx, 0, 2, regs), 2) << modbus_strerror(errno);
  EXPECT_EQ(regs[0], 0x0100);  // sign byte 1, count bits 23..16 = 0
  EXPECT_EQ(regs[1], 4242);
  ASSERT_EQ(modbus_write_register(ctx, 0x0200, 5), 1) << modbus_strerror(errno);
  // The sensor answers at its old address and takes the new one after.
  EXPECT_TRUE(test::Eventually([&] { return sensor.address() == 5; }));
  modbus_close(ctx);
  modbus_free(ctx);
}

}  // namespace
}  // namespace movra
