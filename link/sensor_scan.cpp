// SPDX-License-Identifier: GPL-3.0-or-later
#include "sensor_scan.h"

#include <algorithm>
#include <iterator>
#include <memory>

#include "line_settings.h"
#include "sensor_transactions.h"
#include "serial_link.h"

namespace movra {
namespace {

// Searches serial ports for sensors by sending a read request for each combination of baud rate,
// parity preset and address in a planned order. ScanPorts has ScanOrder build that order once and
// runs it on one port after another through ScanPort, which opens a single link, changes its line
// settings when the next try needs others, and waits at most AnswerWait for each reply. One
// ScanProgress is carried across the ports, so its counts cover the whole scan. The ScanCancel is
// polled between tries and also wakes the settle pause.
constexpr int kBaudRows = static_cast<int>(std::size(kBaudRates));
constexpr int kPresetRows = static_cast<int>(std::size(kParityPresets));
constexpr int kLines = kBaudRows * kPresetRows;

struct Line {
  int baudRow;
  int presetRow;
  bool operator==(const Line&) const = default;
};

Line LineOf(const ScanTry& t) { return {t.baudRow, t.presetRow}; }

bool SetLine(SerialLink& link, const Line& line) {
  const ParityPreset& preset = kParityPresets[line.presetRow];
  return link.SetLineSettings(kBaudRates[line.baudRow].rate, preset.parity, preset.stopBits);
}

}  // namespace

std::vector<ScanTry> ScanOrder(const ScanStart& start) {
  // A position outside its table falls back by itself: baud row -1 with preset row 1 starts at
  // 38400, odd, one stop bit.
  const Line first{start.baudRow >= 0 && start.baudRow < kBaudRows ? start.baudRow : kDefaultBaudRow,
                   start.presetRow >= 0 && start.presetRow < kPresetRows ? start.presetRow : kDefaultPresetRow};
  std::vector<Line> lines{first};
  for (int b = 0; b < kBaudRows; ++b)
    for (int p = 0; p < kPresetRows; ++p)
      if (Line{b, p} != first) lines.push_back({b, p});

  std::vector<std::uint8_t> likely;
  // A highest address of 0 is raised to 1, so the order is never empty; ScanPort relies on that
  // when it takes order.front().
  const int highest = std::max<int>(start.highestAddress, kScanFirstAddress);
  auto addLikely = [&](int address) {
    // Drops a start address of 0 (none given) and likely addresses above the limit: with a highest
    // address of 3, 247 is not tried.
    if (address < kScanFirstAddress || address > highest) return;
    const auto a = static_cast<std::uint8_t>(address);
    if (std::find(likely.begin(), likely.end(), a) == likely.end()) likely.push_back(a);
  };
  addLikely(start.address);
  addLikely(1);
  addLikely(kModbusLastSlaveAddress);
  if (start.lastAddress) addLikely(*start.lastAddress);

  std::vector<ScanTry> order;
  order.reserve(static_cast<std::size_t>(kLines) * kScanLastAddress);
  // Indexed by the address itself, hence the extra element; it keeps the sweep below from
  // repeating the likely tries.
  bool seen[kBaudRows][kPresetRows][kScanLastAddress + 1] = {};
  auto add = [&](const Line& line, std::uint8_t address) {
    bool& s = seen[line.baudRow][line.presetRow][address];
    if (s) return;
    s = true;
    order.push_back({line.baudRow, line.presetRow, address});
  };
  for (const Line& line : lines)
    for (std::uint8_t a : likely) add(line, a);
  // The counter is an int because a std::uint8_t would wrap from 255 to 0 and the loop would never
  // end.
  for (const Line& line : lines)
    for (int a = kScanFirstAddress; a <= highest; ++a) add(line, static_cast<std::uint8_t>(a));
  return order;
}

Clock::duration AnswerWait(std::uint32_t baudRate) {
  constexpr std::uint64_t kBits = (8 + ReadAnswerScanner::kAnswerSize) * 11;
  const std::uint64_t rate = baudRate > 0 ? baudRate : 1;
  // Rounded up to whole microseconds so the wait is never shorter than the frames: 187 bits at
  // 9600 baud take 19479.2 us and give 19480.
  const auto frames = std::chrono::microseconds((kBits * 1'000'000 + rate - 1) / rate);
  return frames + kScanTurnaround;
}

Clock::duration ScanDuration(const std::vector<ScanTry>& tries, std::size_t from) {
  Clock::duration sum{};
  for (std::size_t i = from; i < tries.size(); ++i) sum += AnswerWait(kBaudRates[tries[i].baudRow].rate);
  return sum;
}

void ScanCancel::Cancel() {
  {
    std::lock_guard lock(m_mutex);
    m_cancelled = true;
  }
  m_wake.notify_all();
}

bool ScanCancel::cancelled() const {
  std::lock_guard lock(m_mutex);
  return m_cancelled;
}

bool ScanCancel::Pause(Clock::duration d) {
  std::unique_lock lock(m_mutex);
  const auto deadline = Clock::now() + d;
  // The predicate is tested before sleeping and after each wake-up, so an earlier Cancel returns
  // at once and a spurious wake-up does not shorten the pause.
  m_wake.wait_until(lock, deadline, [this] { return m_cancelled; });
  return !m_cancelled;
}

namespace {

// One port: opened once at the first try's line, then every try in order.
// done counts the tries of the whole scan, for the progress.
PortScanResult ScanPort(const std::string& port, const std::vector<ScanTry>& order, const ScanOptions& options,
                        ScanCancel& cancel, ScanProgress& progress, std::size_t portsAfter) {
  PortScanResult result;
  result.port = port;
  const std::size_t baseDone = progress.done;
  // However the port ends, its whole share counts as done, so the next port starts at a full
  // multiple of the order's size and the total is still reached.
  auto finish = [&](PortScanEnd end) {
    result.end = end;
    progress.done = baseDone + order.size();
    return result;
  };
  if (cancel.cancelled()) return finish(PortScanEnd::Cancelled);

  const Line firstLine = LineOf(order.front());
  const ParityPreset& preset = kParityPresets[firstLine.presetRow];
  // The settle pause is the scan's own, so that a cancel cuts it short.
  auto link = std::make_unique<SerialLink>(port, kBaudRates[firstLine.baudRow].rate, preset.parity,
                                            preset.stopBits, std::chrono::milliseconds(0));
  // A port held by another program fails its open at once (an exclusive
  // open, a lock taken without waiting): it is skipped, never waited for.
  if (!link->Ready() && link->status() != LinkStatus::SettingsRefused) {
    result.status = link->status();
    return finish(PortScanEnd::Skipped);
  }
  if (!cancel.Pause(options.settlePause)) return finish(PortScanEnd::Cancelled);

  const Clock::duration later = [&] {
    Clock::duration d{};
    for (std::size_t i = 0; i < portsAfter; ++i) d += ScanDuration(order);
    return d;
  }();
  // Stays empty when the link refused its first settings, so the loop's first try sets the line
  // again and records the refusal if it persists.
  std::optional<Line> line;
  bool lineTaken = link->Ready();
  if (lineTaken) line = firstLine;
  for (std::size_t i = 0; i < order.size(); ++i) {
    if (cancel.cancelled()) return finish(PortScanEnd::Cancelled);
    const ScanTry& t = order[i];
    if (!line || *line != LineOf(t)) {
      // Remembered even when refused, so the following tries on the same line are passed over
      // without asking the port again.
      line = LineOf(t);
      lineTaken = SetLine(*link, *line);
      if (!lineTaken) result.refusedLines.push_back(t);
    }
    progress.trying = t;
    progress.done = baseDone + i;
    // Includes the try about to be made, since the callback runs before its request is sent.
    progress.left = ScanDuration(order, i) + later;
    if (options.progress) options.progress(progress);
    if (!lineTaken) continue;  // a line the port refused: none of its tries can be made

    // A factor of 1 and an offset of 0 leave the value uncalibrated: a count of 1234 at 0.001
    // reads 1.234, or -1.234 with a nonzero sign byte.
    const ReadResult r = ReadDisplacementWithin(*link, t.address, options.resolution, 1.0, 0.0,
                                                AnswerWait(kBaudRates[t.baudRow].rate));
    ++result.tried;
    result.rejects += r.rejects;
    result.bytesHeard += r.bytesHeard;
    // No later try can succeed on a failed port, so the scan leaves it; sensors found before stay
    // in the result.
    if (r.outcome == ReadOutcome::PortFailed || r.outcome == ReadOutcome::WriteFailed) {
      result.status = link->status();
      return finish(PortScanEnd::PortLost);
    }
    if (r.outcome != ReadOutcome::Reading) continue;
    FoundSensor found{port, t.baudRow, t.presetRow, t.address, r.value};
    result.found.push_back(found);
    if (options.found) options.found(found);
    if (options.stopAtFirst) return finish(PortScanEnd::Scanned);
  }
  return finish(PortScanEnd::Scanned);
}

}  // namespace

std::vector<PortScanResult> ScanPorts(const std::vector<std::string>& ports, const ScanOptions& options,
                                      ScanCancel& cancel) {
  const std::vector<ScanTry> order = ScanOrder(options.start);
  std::vector<PortScanResult> results;
  ScanProgress progress;
  progress.portCount = ports.size();
  progress.total = order.size() * ports.size();
  for (std::size_t i = 0; i < ports.size(); ++i) {
    progress.port = ports[i];
    progress.portIndex = i;
    results.push_back(ScanPort(ports[i], order, options, cancel, progress, ports.size() - i - 1));
    const PortScanResult& last = results.back();
    // Only a cancel or a wanted first find ends the loop; a skipped or lost port does not. Ports
    // not reached get no entry, so the results can be fewer than the ports.
    if (last.end == PortScanEnd::Cancelled) break;
    if (options.stopAtFirst && !last.found.empty()) break;
  }
  return results;
}

}  // namespace movra
