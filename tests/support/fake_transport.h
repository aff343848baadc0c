// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <chrono>
#include <cstdint>
#include <deque>
#include <thread>
#include <vector>

#include "sensor_transport.h"

namespace movra::test {

// A port that plays a script: after each request, chunks of bytes arrive at
// given times after the write. Lets a test place bytes where a pty cannot.
class FakeTransport final : public ISensorTransport {
 public:
  struct Chunk {
    std::chrono::milliseconds at;
    std::vector<std::uint8_t> bytes;
  };

  bool isReady = true;
  bool writeSucceeds = true;
  bool failed = false;  // the port hung up
  std::vector<std::vector<std::uint8_t>> written;
  std::vector<Chunk> script;  // played after the next write

  bool Ready() const override { return isReady; }

  bool WriteFrame(const std::uint8_t* frame) override {
    written.emplace_back(frame, frame + 8);
    if (!writeSucceeds) return false;
    const auto now = Clock::now();
    for (auto& chunk : script) m_pending.push_back({now + chunk.at, chunk.bytes});
    script.clear();
    return true;
  }

  int ReadByte(std::uint8_t* byte) override {
    Arrive();
    if (m_queue.empty()) return 0;
    *byte = m_queue.front();
    m_queue.pop_front();
    return 1;
  }

  InputWait WaitReadable(Clock::time_point deadline) override {
    if (failed) return InputWait::Failed;
    for (;;) {
      Arrive();
      if (!m_queue.empty()) return InputWait::Readable;
      auto next = deadline;
      for (auto& p : m_pending) next = std::min(next, p.at);
      if (Clock::now() >= deadline) return InputWait::TimedOut;
      std::this_thread::sleep_until(next);
    }
  }

  void DiscardInput() override {
    Arrive();
    m_queue.clear();
  }

  // Bytes left for the next transaction.
  std::size_t queued() {
    Arrive();
    return m_queue.size();
  }

  // Bytes that are already waiting before the next request.
  void Preload(const std::vector<std::uint8_t>& bytes) { m_queue.insert(m_queue.end(), bytes.begin(), bytes.end()); }

 private:
  struct Pending {
    Clock::time_point at;
    std::vector<std::uint8_t> bytes;
  };
  void Arrive() {
    const auto now = Clock::now();
    while (!m_pending.empty() && m_pending.front().at <= now) {
      m_queue.insert(m_queue.end(), m_pending.front().bytes.begin(), m_pending.front().bytes.end());
      m_pending.pop_front();
    }
  }
  std::deque<Pending> m_pending;
  std::deque<std::uint8_t> m_queue;
};

// A function-03 answer for two registers with a correct CRC.
std::vector<std::uint8_t> ReadAnswer(std::uint8_t address, std::uint8_t sign, std::uint32_t count);
std::vector<std::uint8_t> WithCrc(std::vector<std::uint8_t> bytes);

}  // namespace movra::test
