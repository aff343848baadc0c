// SPDX-License-Identifier: GPL-3.0-or-later
#include "simulated_sensor.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <cmath>
#include <cstring>
#include <numbers>

#include "line_settings.h"
#include "modbus_frame.h"
#include "posix_speed.h"

namespace movra::sim {
namespace {

// The line a baud code selects; the sensor keeps its code only for a row
// of the table.
speed_t SpeedForCode(std::uint8_t code) {
  // B38400 stands when no row has the code.
  speed_t speed = B38400;
  for (const BaudRate& row : kBaudRates)
    if (row.code == code) PosixSpeedFor(row.rate, &speed);
  return speed;
}

// The code is compared at the register's full 16 bits, so a written 0x0102 does not pass for code
// 2; Handle narrows it to a byte only after this check.
template <class Table>
bool CodeKnown(const Table& rows, std::uint16_t code) {
  for (const auto& row : rows)
    if (row.code == code) return true;
  return false;
}

// Modbus RTU sends the CRC low byte first: 0x1234 goes out as 34 12. Run checks requests in the
// same order.
std::vector<std::uint8_t> WithCrc(std::vector<std::uint8_t> bytes) {
  const std::uint16_t crc = Crc16Modbus(bytes.data(), bytes.size());
  bytes.push_back(static_cast<std::uint8_t>(crc & 0xFFu));
  bytes.push_back(static_cast<std::uint8_t>(crc >> 8));
  return bytes;
}

std::vector<std::uint8_t> Exception(std::uint8_t address, std::uint8_t function,
                                    std::uint8_t code) {
  return WithCrc({address, static_cast<std::uint8_t>(function | kExceptionFlag), code});
}

enum class RandomFault { Noise, BadCrc, Exception, JustInTime, JustTooLate, StaleAddress, Silence };
// Must equal the number of enumerators above: Handle draws 0 to 6 and casts the number to a
// RandomFault.
constexpr int kRandomFaultKinds = 7;

}  // namespace

// Address and codes are copied out of the settings because register writes change them later. They
// are read from m_settings, which is declared first, since the parameter has been moved from by
// then.
SimulatedSensor::SimulatedSensor(SimSettings settings)
    : m_settings(std::move(settings)),
      m_address(m_settings.address),
      m_baudCode(m_settings.baudCode),
      m_parityCode(m_settings.parityCode),
      m_fixedCount(m_settings.fixedCount) {}

SimulatedSensor::~SimulatedSensor() { Stop(); }

// The pipe, the pty and m_started must be in place before the thread runs, as Run and CurrentCount
// use them. After a failure no thread exists, and Stop closes what was opened.
bool SimulatedSensor::Start() {
  // Both ends are non-blocking: Run drains the pipe until a read finds nothing, and a full pipe
  // cannot hold up a writer.
  if (::pipe2(m_wakePipe, O_CLOEXEC | O_NONBLOCK) != 0) return false;
  if (!OpenPty()) return false;
  m_started = std::chrono::steady_clock::now();
  m_thread = std::thread([this] { Run(); });
  return true;
}

// Only the first call does the work. The mutex is released before the join because the thread
// needs it to see m_stopping, and the descriptors are closed only once the thread has ended.
void SimulatedSensor::Stop() {
  {
    std::lock_guard lock(m_mutex);
    if (m_stopping) return;
    m_stopping = true;
  }
  // The thread may be waiting in Pause or in poll; the condition variable ends the first, the pipe
  // byte the second.
  m_wake.notify_all();
  if (m_wakePipe[1] >= 0) (void)::write(m_wakePipe[1], "x", 1);
  if (m_thread.joinable()) m_thread.join();
  ClosePty();
  for (int& fd : m_wakePipe) {
    if (fd >= 0) ::close(fd);
    fd = -1;
  }
}

bool SimulatedSensor::OpenPty() {
  int master = -1;
  int slave = -1;
  char name[128] = {};
  if (::openpty(&master, &slave, name, nullptr, nullptr) != 0) return false;
  ::fcntl(master, F_SETFD, FD_CLOEXEC);
  ::fcntl(slave, F_SETFD, FD_CLOEXEC);
  ::fcntl(master, F_SETFL, ::fcntl(master, F_GETFL) | O_NONBLOCK);
  // Raw mode keeps the terminal from echoing or translating binary frames. 38400 is only the
  // starting rate, whatever the sensor's own baud code.
  termios tio{};
  ::tcgetattr(slave, &tio);
  ::cfmakeraw(&tio);
  ::cfsetispeed(&tio, B38400);
  ::cfsetospeed(&tio, B38400);
  ::tcsetattr(slave, TCSANOW, &tio);

  std::lock_guard lock(m_mutex);
  m_master = master;
  m_slave = slave;
  m_slavePath = name;
  // symlink fails on an existing path, so an old link goes first. The descriptors are already
  // stored, so ClosePty can still close them if the link fails.
  if (!m_settings.linkPath.empty()) {
    ::unlink(m_settings.linkPath.c_str());
    if (::symlink(name, m_settings.linkPath.c_str()) != 0) return false;
  }
  return true;
}

// Setting both to -1 lets Stop follow Pull without closing a descriptor twice; Run, Send and
// LineMatches take a negative master as no pty.
void SimulatedSensor::ClosePty() {
  std::lock_guard lock(m_mutex);
  if (!m_settings.linkPath.empty()) ::unlink(m_settings.linkPath.c_str());
  if (m_master >= 0) ::close(m_master);
  if (m_slave >= 0) ::close(m_slave);
  m_master = m_slave = -1;
}

std::string SimulatedSensor::portPath() const {
  if (!m_settings.linkPath.empty()) return m_settings.linkPath;
  return slavePath();
}

std::string SimulatedSensor::slavePath() const {
  std::lock_guard lock(m_mutex);
  return m_slavePath;
}

// The generator restarts only when the seed or the rate changes. Switching another fault goes on
// with the same random sequence, and so does passing the same seed and rate again.
void SimulatedSensor::SetFaults(const SimFaults& faults) {
  std::lock_guard lock(m_mutex);
  if (faults.seed != m_faults.seed || faults.randomRate != m_faults.randomRate)
    m_random.seed(faults.seed);
  m_faults = faults;
}

void SimulatedSensor::SetFixedCount(std::optional<std::int32_t> count) {
  std::lock_guard lock(m_mutex);
  m_fixedCount = count;
}

// The log runs on the answering thread. Handle calls a copy, so a log just replaced may still be
// called once.
void SimulatedSensor::SetServedLog(std::function<void(std::int32_t)> log) {
  std::lock_guard lock(m_mutex);
  m_servedLog = std::move(log);
}

void SimulatedSensor::Pull() {
  // The answering thread may be inside a read or a pause: the new
  // generation makes it drop what it had begun, the wake-up gets it there.
  {
    // Raised before the pty closes, so that Run, checking it under the mutex, does not read from a
    // closed descriptor. The block ends here because ClosePty locks the mutex itself.
    std::lock_guard lock(m_mutex);
    ++m_generation;
  }
  ClosePty();
  m_wake.notify_all();
  (void)::write(m_wakePipe[1], "x", 1);
}

// While unplugged, Run polls the wake pipe alone; the byte written here makes it fetch the new
// master.
bool SimulatedSensor::Plug() {
  const bool ok = OpenPty();
  {
    std::lock_guard lock(m_mutex);
    ++m_generation;
  }
  (void)::write(m_wakePipe[1], "x", 1);
  return ok;
}

std::vector<std::vector<std::uint8_t>> SimulatedSensor::requests() const {
  std::lock_guard lock(m_mutex);
  return m_requests;
}

// True when the whole time passed on the same pty; false when Stop, Pull or Plug came in between,
// and the caller then drops its work. Callers must not hold the mutex, which is locked here.
bool SimulatedSensor::Pause(int ms) {
  if (ms <= 0) return true;
  std::unique_lock lock(m_mutex);
  const std::uint64_t generation = m_generation;
  m_wake.wait_for(lock, std::chrono::milliseconds(ms),
                  [&] { return m_stopping || m_generation != generation; });
  return !m_stopping && m_generation == generation;
}

bool SimulatedSensor::LineMatches() const { return LineMatches(m_baudCode.load(), m_parityCode.load()); }

bool SimulatedSensor::LineMatches(std::uint8_t baudCode, std::uint8_t parityCode) const {
  // The master side reports the slave's settings. A pty forces 8 data bits
  // and drops PARENB, so only the rate, CSTOPB and PARODD tell presets apart.
  termios tio{};
  {
    std::lock_guard lock(m_mutex);
    // Without a pty nothing matches.
    if (m_master < 0 || ::tcgetattr(m_master, &tio) != 0) return false;
  }
  const std::uint8_t code = parityCode;
  ParityPreset preset = kParityPresets[kDefaultPresetRow];
  for (const ParityPreset& row : kParityPresets)
    if (row.code == code) preset = row;
  // All three must agree. By the codes listed in SimSettings, code 0 needs CSTOPB set and PARODD
  // clear, code 1 the reverse, and code 2 both clear.
  return ::cfgetospeed(&tio) == SpeedForCode(baudCode) &&
         ((tio.c_cflag & CSTOPB) != 0) == (preset.stopBits == 2) &&
         ((tio.c_cflag & PARODD) != 0) == (preset.parity == 1);
}

// The first entry with the address decides. True means the address was found, even when the
// request stays unanswered because of the line settings or an unsupported request.
bool SimulatedSensor::HandleOther(const std::uint8_t* request) {
  for (const SimBusSensor& other : m_settings.others) {
    if (other.address != request[0]) continue;
    if (!LineMatches(other.baudCode, other.parityCode)) return true;
    const std::uint16_t reg = static_cast<std::uint16_t>((request[2] << 8) | request[3]);
    const std::uint16_t value = static_cast<std::uint16_t>((request[4] << 8) | request[5]);
    if (request[1] != kReadHoldingRegisters || reg != kRegDisplacement || value != 2) return true;
    // Widened to 64 bits because the magnitude of the lowest 32-bit count does not fit in 32
    // signed bits, then capped to the three bytes of the answer. A count of -300 is sent as 01 00
    // 01 2C, sign byte first.
    const std::uint32_t magnitude = std::min<std::uint32_t>(
        static_cast<std::uint32_t>(std::abs(static_cast<std::int64_t>(other.count))), 0xFFFFFFu);
    Send(WithCrc({other.address, kReadHoldingRegisters, 4, static_cast<std::uint8_t>(other.count < 0 ? 1 : 0),
                  static_cast<std::uint8_t>(magnitude >> 16), static_cast<std::uint8_t>(magnitude >> 8),
                  static_cast<std::uint8_t>(magnitude)}),
         0);
    return true;
  }
  return false;
}

std::int32_t SimulatedSensor::CurrentCount() {
  std::lock_guard lock(m_mutex);
  if (m_fixedCount) return *m_fixedCount - m_zeroOffset;
  const double t = std::chrono::duration<double>(std::chrono::steady_clock::now() - m_started).count();
  // With the default 10 s period and amplitude 15000, the wave peaks at 15000 after 2.5 s.
  const auto raw = static_cast<std::int32_t>(
      std::lround(m_settings.waveAmplitude * std::sin(2.0 * std::numbers::pi * t / m_settings.wavePeriodS)));
  return raw - m_zeroOffset;
}

void SimulatedSensor::Send(const std::vector<std::uint8_t>& bytes, int lastByteDelayMs) {
  if (bytes.empty()) return;
  // Locks for each write rather than for the whole of Send, since Pause needs the mutex in between
  // and the pty may go away meanwhile.
  auto write = [this](const std::uint8_t* data, std::size_t size) {
    std::lock_guard lock(m_mutex);
    if (m_master >= 0) (void)::write(m_master, data, size);
  };
  if (lastByteDelayMs <= 0) {
    write(bytes.data(), bytes.size());
    return;
  }
  write(bytes.data(), bytes.size() - 1);
  if (Pause(lastByteDelayMs)) write(&bytes.back(), 1);
}

void SimulatedSensor::Run() {
  std::vector<std::uint8_t> pending;
  std::uint64_t seen = 0;
  for (;;) {
    int master;
    {
      std::lock_guard lock(m_mutex);
      if (m_stopping) return;
      master = m_master;
      // Half a request from the old pty must not be joined to bytes from the new one.
      if (seen != m_generation) pending.clear();
      seen = m_generation;
    }
    pollfd fds[2] = {{m_wakePipe[0], POLLIN, 0}, {master, POLLIN, 0}};
    ::poll(fds, master >= 0 ? 2 : 1, -1);
    if (fds[0].revents & POLLIN) {
      char drain[16];
      while (::read(m_wakePipe[0], drain, sizeof drain) > 0) {
      }
      // Back to the top to look again at the stop flag, the generation and the master.
      continue;
    }
    if (master < 0 || !(fds[1].revents & POLLIN)) continue;

    std::uint8_t buffer[256];
    ssize_t n;
    {
      std::lock_guard lock(m_mutex);
      // The pty may have been closed or replaced since poll; the check and the read share one
      // lock, so ClosePty cannot come between them.
      if (m_generation != seen) continue;
      n = ::read(m_master, buffer, sizeof buffer);
    }
    if (n <= 0) continue;
    bool echo;
    {
      std::lock_guard lock(m_mutex);
      echo = m_faults.echo;
    }
    // Echoed bytes never reach Handle, so no counter moves.
    if (echo) {
      Send(std::vector<std::uint8_t>(buffer, buffer + n), 0);
      continue;
    }
    pending.insert(pending.end(), buffer, buffer + n);

    // Requests are 8 bytes with a correct CRC; anything else is slid past.
    while (pending.size() >= kRequestSize) {
      const std::uint16_t crc = Crc16Modbus(pending.data(), 6);
      if (pending[6] == (crc & 0xFFu) && pending[7] == (crc >> 8)) {
        std::uint8_t request[kRequestSize];
        std::memcpy(request, pending.data(), kRequestSize);
        pending.erase(pending.begin(), pending.begin() + kRequestSize);
        Handle(request);
      } else {
        // Only one byte is dropped, so a request behind a stray byte is found at the next
        // position.
        pending.erase(pending.begin());
      }
    }
  }
}

void SimulatedSensor::Handle(const std::uint8_t* request) {
  ++m_requestsSeen;
  if (request[1] != kReadHoldingRegisters) ++m_writesSeen;
  {
    std::lock_guard lock(m_mutex);
    // Written directly, since Send would lock the mutex already held here.
    if (m_faults.garbage) {
      std::vector<std::uint8_t> bytes{request[0]};
      for (int i = 0; i < 9; ++i)
        bytes.push_back(static_cast<std::uint8_t>(std::uniform_int_distribution<int>(0, 255)(m_random)));
      if (m_master >= 0) (void)::write(m_master, bytes.data(), bytes.size());
      return;
    }
  }
  const std::uint8_t address = m_address.load();
  if (request[0] != address) {
    HandleOther(request);
    return;
  }
  bool silent;
  {
    std::lock_guard lock(m_mutex);
    // Recorded before the checks below, so requests() also holds those the sensor ignores.
    m_requests.emplace_back(request, request + kRequestSize);
    silent = m_faults.silent;
  }
  if (!LineMatches() || silent) {
    ++m_requestsIgnored;
    return;
  }
  const std::uint8_t function = request[1];
  const std::uint16_t reg = static_cast<std::uint16_t>((request[2] << 8) | request[3]);
  const std::uint16_t value = static_cast<std::uint16_t>((request[4] << 8) | request[5]);
  const std::vector<std::uint8_t> echo(request, request + kRequestSize);

  if (function == kWriteSingleRegister) {
    switch (reg) {
      case kRegAddress:
        if (value < 1 || value > 255) return Send(Exception(address, function, 3), 0);
        // The answer still carries the old address. Pause then blocks this thread, so nothing is
        // read meanwhile, and a pull or stop during it leaves the address unchanged.
        Send(echo, 0);
        if (Pause(m_settings.applyDelayMs)) m_address = static_cast<std::uint8_t>(value);
        return;
      case kRegBaudCode:
      case kRegParityCode:
        if (!(reg == kRegBaudCode ? CodeKnown(kBaudRates, value) : CodeKnown(kParityPresets, value)))
          return Send(Exception(address, function, 3), 0);
        Send(echo, 0);
        if (Pause(m_settings.applyDelayMs))
          (reg == kRegBaudCode ? m_baudCode : m_parityCode) = static_cast<std::uint8_t>(value);
        return;
      case kRegZero:
        if (value != m_settings.zeroConfirm) return Send(Exception(address, function, 3), 0);
        {
          // Read before locking, as CurrentCount locks too. It already has the old offset taken
          // off, hence the addition: raw 500 with offset 100 reads 400, the offset becomes 500 and
          // the next reading 0.
          const std::int32_t now = CurrentCount();
          std::lock_guard lock(m_mutex);
          m_zeroOffset += now;
        }
        return Send(echo, 0);
      default:
        return Send(Exception(address, function, 2), 0);
    }
  }
  if (function != kReadHoldingRegisters) return Send(Exception(address, function, 1), 0);
  if (reg != kRegDisplacement || value != 2) return Send(Exception(address, function, 2), 0);

  SimFaults faults;
  std::optional<RandomFault> randomFault;
  std::vector<std::uint8_t> noise;
  {
    std::lock_guard lock(m_mutex);
    // One copy serves the whole answer, so a SetFaults during the pauses below affects later
    // answers only.
    faults = m_faults;
    if (faults.randomRate > 0 &&
        std::uniform_real_distribution<double>(0.0, 1.0)(m_random) < faults.randomRate)
      randomFault = static_cast<RandomFault>(
          std::uniform_int_distribution<int>(0, kRandomFaultKinds - 1)(m_random));
    int noiseBytes = faults.noiseBytes;
    if (randomFault == RandomFault::Noise)
      noiseBytes = std::uniform_int_distribution<int>(1, 12)(m_random);
    for (int i = 0; i < noiseBytes; ++i)
      noise.push_back(static_cast<std::uint8_t>(std::uniform_int_distribution<int>(0, 255)(m_random)));
  }
  auto is = [&](RandomFault f) { return randomFault == f; };
  // Counted neither as answered nor as ignored.
  if (is(RandomFault::Silence)) return;

  const std::int32_t count = CurrentCount();
  const std::uint32_t magnitude =
      std::min<std::uint32_t>(static_cast<std::uint32_t>(std::abs(static_cast<std::int64_t>(count))), 0xFFFFFFu);
  std::vector<std::uint8_t> answer =
      WithCrc({address, kReadHoldingRegisters, 4, static_cast<std::uint8_t>(count < 0 ? 1 : 0),
               static_cast<std::uint8_t>(magnitude >> 16), static_cast<std::uint8_t>(magnitude >> 8),
               static_cast<std::uint8_t>(magnitude)});
  const bool exception = faults.exception || is(RandomFault::Exception);
  if (exception) answer = Exception(address, function, 4);
  // An exception takes precedence and keeps its correct CRC.
  const bool badCrc = !exception && (faults.badCrc || is(RandomFault::BadCrc));
  if (badCrc) answer.back() ^= 0x5A;
  if (faults.staleAddressByte || is(RandomFault::StaleAddress)) answer.insert(answer.begin(), address);
  // On the line the noise comes first, then the stale address byte, then the frame.
  answer.insert(answer.begin(), noise.begin(), noise.end());

  int delay = faults.answerDelayMs;
  int lastDelay = faults.lastByteDelayMs;
  if (is(RandomFault::JustInTime)) lastDelay = 170;   // the link's limit is 200 ms
  if (is(RandomFault::JustTooLate)) lastDelay = 230;
  if (!Pause(delay)) return;
  // Logged before it goes out: the link may decode it the moment it lands.
  if (!exception && !badCrc) {
    // Copied out so that the log runs unlocked and may itself call methods that lock, such as
    // requests().
    std::function<void(std::int32_t)> log;
    {
      std::lock_guard lock(m_mutex);
      log = m_servedLog;
    }
    // Rebuilt from the capped magnitude, so the log gets what was sent: 20000000 is logged as
    // 16777215.
    if (log) log(count < 0 ? -static_cast<std::int32_t>(magnitude) : static_cast<std::int32_t>(magnitude));
  }
  Send(answer, lastDelay);
  // Exception and bad-CRC answers count too.
  ++m_readsAnswered;
}

}  // namespace movra::sim
