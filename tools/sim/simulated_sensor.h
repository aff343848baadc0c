// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace movra::sim {

// Faults played on read answers. The fixed ones hold for every answer; with
// randomRate > 0 each read answer instead gets one fault picked at random
// (seeded, so a run can be repeated).
struct SimFaults {
  int answerDelayMs = 0;     // before the answer
  int lastByteDelayMs = 0;   // before the answer's last byte
  bool silent = false;       // no answer to anything
  int noiseBytes = 0;        // random bytes before the answer
  bool badCrc = false;       // answer with a wrong CRC
  bool exception = false;    // exception answer (0x83, code 4) instead
  bool staleAddressByte = false;  // one lone address byte before the answer

  double randomRate = 0.0;
  std::uint32_t seed = 1;

  // Not the sensor: a device that sends every byte it receives straight
  // back (a loopback, an adapter that hears itself), at any line settings;
  // or one that answers every request, to any address and at any line
  // settings, with nine bytes of garbage after the address asked.
  bool echo = false;
  bool garbage = false;
};

// Another sensor on the same line (an RS-485 bus): its own address and
// line settings; it answers reads of the reading only, with a fixed count.
struct SimBusSensor {
  std::uint8_t address = 2;
  std::uint8_t baudCode = 2;
  std::uint8_t parityCode = 0;
  std::int32_t count = 0;
};

struct SimSettings {
  std::uint8_t address = 1;
  std::uint8_t baudCode = 2;    // a code of kBaudRates (line_settings.h): 38400
  std::uint8_t parityCode = 0;  // 0 none + 2 stop, 1 odd + 1, 2 even + 1
  std::optional<std::int32_t> fixedCount;  // signed count; unset: a slow wave
  double waveAmplitude = 15000.0;          // counts (15 mm at 0.001)
  double wavePeriodS = 10.0;
  std::uint16_t zeroConfirm = 0x0001;      // value that register 0x0800 wants
  // How long after answering a new address, baud or parity code the
  // sensor takes it (and hears nothing meanwhile); 0: at once.
  int applyDelayMs = 0;
  std::string linkPath;                    // optional symlink to the pty
  std::vector<SimBusSensor> others;        // more sensors behind the same pty
};

// A Modbus RTU slave playing the displacement sensor on a pseudo-terminal.
// The port under test opens slavePath() (or linkPath); the sensor answers on
// the master side from its own thread. It answers only when the line's
// settings, as the master side sees them, match its own baud and parity code.
class SimulatedSensor {
 public:
  explicit SimulatedSensor(SimSettings settings = {});
  ~SimulatedSensor();
  SimulatedSensor(const SimulatedSensor&) = delete;
  SimulatedSensor& operator=(const SimulatedSensor&) = delete;

  bool Start();  // opens the pty and starts answering; false if no pty
  void Stop();

  // The name to open: linkPath when given, else the pty's slave path.
  std::string portPath() const;
  std::string slavePath() const;

  void SetFaults(const SimFaults& faults);
  void SetFixedCount(std::optional<std::int32_t> count);
  // Called with every count served in a complete, correct read answer.
  void SetServedLog(std::function<void(std::int32_t)> log);

  // The adapter pulled: the pty goes away and the port hangs up.
  void Pull();
  // Plugged in again: a new pty, under the same linkPath.
  bool Plug();

  std::uint8_t address() const { return m_address.load(); }
  std::uint8_t baudCode() const { return m_baudCode.load(); }
  std::uint8_t parityCode() const { return m_parityCode.load(); }
  std::uint64_t readsAnswered() const { return m_readsAnswered.load(); }
  std::uint64_t requestsIgnored() const { return m_requestsIgnored.load(); }
  // Well-formed requests of any function but 03, to any address.
  std::uint64_t writesSeen() const { return m_writesSeen.load(); }
  // Well-formed requests to any address.
  std::uint64_t requestsSeen() const { return m_requestsSeen.load(); }
  // Every well-formed request received for this sensor, in order.
  std::vector<std::vector<std::uint8_t>> requests() const;

 private:
  bool OpenPty();
  void ClosePty();
  void Run();
  void Handle(const std::uint8_t* request);
  bool LineMatches() const;
  bool LineMatches(std::uint8_t baudCode, std::uint8_t parityCode) const;
  // The other sensors' part of a request; true when one had that address.
  bool HandleOther(const std::uint8_t* request);
  std::int32_t CurrentCount();
  void Send(const std::vector<std::uint8_t>& bytes, int lastByteDelayMs);
  bool Pause(int ms);  // false when stopping

  SimSettings m_settings;
  std::atomic<std::uint8_t> m_address;
  std::atomic<std::uint8_t> m_baudCode;
  std::atomic<std::uint8_t> m_parityCode;
  std::atomic<std::uint64_t> m_readsAnswered{0};
  std::atomic<std::uint64_t> m_requestsIgnored{0};
  std::atomic<std::uint64_t> m_writesSeen{0};
  std::atomic<std::uint64_t> m_requestsSeen{0};

  mutable std::mutex m_mutex;  // guards the members below
  std::condition_variable m_wake;
  SimFaults m_faults;
  std::optional<std::int32_t> m_fixedCount;
  std::int32_t m_zeroOffset = 0;
  std::function<void(std::int32_t)> m_servedLog;
  std::vector<std::vector<std::uint8_t>> m_requests;
  std::mt19937 m_random;
  int m_master = -1;
  int m_slave = -1;  // kept open so the pty lives between two links
  std::string m_slavePath;
  bool m_stopping = false;
  std::uint64_t m_generation = 0;  // counts pulls and plugs

  int m_wakePipe[2] = {-1, -1};
  std::thread m_thread;
  std::chrono::steady_clock::time_point m_started;
};

}  // namespace movra::sim
