// SPDX-License-Identifier: GPL-3.0-or-later
#include "standard_stream.h"

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

#include "standard_stream_channel.h"

namespace movra::cli {
namespace {

// Standard output has always been a text stream: CR LF on Windows.
#ifdef _WIN32
constexpr std::string_view kLineEnd = "\r\n";
#else
constexpr std::string_view kLineEnd = "\n";
#endif

// An interrupted write that does not end with its line leaves the end of
// it unwritten: a line counts as written only when its line end is.
std::uint64_t Lines(std::string_view text) {
  return static_cast<std::uint64_t>(std::count(text.begin(), text.end(), '\n'));
}

// A writer still in a write this long after it was told to stop is left to
// the end of the process (Windows: a write that no cancel reaches).
constexpr auto kLeaveAfter = std::chrono::milliseconds(200);
// An end that did not come through Finish (an exception on its way out of
// main): the reader gets this long.
constexpr auto kGiveUpAtTheEnd = std::chrono::milliseconds(500);
// A reading's line with its judgement is some 20 bytes.
constexpr std::size_t kSmallText = 128;

}  // namespace

// Everything the writer thread touches, kept alive by it too: a writer left
// behind in a write never outlives what it uses.
struct StandardStream::State {
  std::function<void()> onClosed;
  std::size_t bufferBytes = 0;
  std::unique_ptr<OutputChannel> channel;

  std::mutex mutex;
  std::condition_variable changed;  // a line came, a write ended, a give-up moment, the stop
  std::string pending;              // lines not yet taken by the writer, each with its line end
  bool busy = false;                // the writer is writing lines it took
  bool direct = false;              // a Put is writing its own text, on its own thread
  bool finalAttempt = false;        // that write is the last, which takes only what goes at once
  bool closed = false;
  bool stop = false;                // the writer ends
  bool ended = false;               // it has
  Clock::time_point giveUpAt = Clock::time_point::max();
  std::uint64_t dropped = 0;
  bool finished = false;
  bool failed = false;              // the writer thread ended on an exception
  std::thread thread;

  void Run();
  void Write();
};

void StandardStream::State::Run() {
  // The last line of defence, as for every thread of the program.
  try {
    Write();
  } catch (...) {
    std::lock_guard lock(mutex);
    failed = closed = ended = true;
    changed.notify_all();
  }
}

void StandardStream::State::Write() {
  std::string writing;
  std::unique_lock lock(mutex);
  while (true) {
    changed.wait(lock, [&] { return !direct && (stop || !pending.empty()); });
    if (pending.empty()) break;  // stopped, and everything is out
    // Past the give-up moment: what the reader takes at once, no more.
    const bool last = stop;
    finalAttempt = last;
    writing.swap(pending);
    pending.clear();
    busy = true;
    lock.unlock();
    std::size_t written = 0;
    const OutputChannel::Result result = channel ? channel->Write(writing.data(), writing.size(), last, &written)
                                                 : OutputChannel::Result::Closed;
    lock.lock();
    busy = false;
    if (result == OutputChannel::Result::Closed) {
      closed = true;
      pending.clear();
      std::function<void()> tell = std::move(onClosed);
      onClosed = nullptr;
      lock.unlock();
      if (tell) tell();
      lock.lock();
      break;
    }
    if (result == OutputChannel::Result::Interrupted) {
      // Whole lines went out; the rest goes back in front, for the last attempt.
      pending.insert(0, writing, written, std::string::npos);
      if (last) {
        dropped += Lines(pending);
        pending.clear();
        break;
      }
    }
    writing.clear();
    changed.notify_all();
  }
  ended = true;
  changed.notify_all();
}

StandardStream::StandardStream(Which which, std::function<void()> onClosed, std::size_t bufferBytes)
    : m_state(std::make_shared<State>()) {
  m_state->onClosed = std::move(onClosed);
  m_state->bufferBytes = bufferBytes;
  m_state->channel = OutputChannel::Open(which == Which::Error);
  m_state->thread = std::thread([state = m_state] { state->Run(); });
}

StandardStream::~StandardStream() {
  GiveUpAt(Clock::now() + kGiveUpAtTheEnd);
  Finish();
}

bool StandardStream::Put(std::string_view line) { return Append(line, true); }

bool StandardStream::PutText(std::string_view text) { return Append(text, false); }

bool StandardStream::Append(std::string_view text, bool endLine) {
  State& s = *m_state;
  const auto inner = static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
  const std::size_t ends = inner + (endLine ? 1 : 0);
  const std::size_t size = text.size() + inner * (kLineEnd.size() - 1) + (endLine ? kLineEnd.size() : 0);
  // Writes the size bytes of text with its line ends at into.
  auto withLineEnds = [&](char* into) {
    for (const char c : text) {
      if (c == '\n') into = std::copy(kLineEnd.begin(), kLineEnd.end(), into);
      else *into++ = c;
    }
    if (endLine) std::copy(kLineEnd.begin(), kLineEnd.end(), into);
  };
  std::unique_lock lock(s.mutex);
  if (s.closed || s.stop) return false;
  if (s.pending.size() + size > s.bufferBytes) {
    s.dropped += std::max<std::size_t>(ends, 1);
    return false;
  }
  if (s.pending.empty() && !s.busy && !s.direct && s.channel) {
    // Nothing before it: written here if the reader takes it at once,
    // which spares the hand-off to the writer thread (a wake and a switch
    // per reading). Text put meanwhile waits behind it. A reading's line
    // is put together on the stack, not on the heap.
    s.direct = true;
    lock.unlock();
    char small[kSmallText];
    std::string large(size <= sizeof small ? 0 : size, '\0');
    char* own = size <= sizeof small ? small : large.data();
    withLineEnds(own);
    std::size_t written = 0;
    const bool all = s.channel->WriteAtOnce(own, size, &written) == OutputChannel::Result::Written;
    lock.lock();
    s.direct = false;
    if (!all) s.pending.insert(0, own + written, size - written);
    const bool wake = !s.pending.empty() || s.finished;
    lock.unlock();
    if (wake) s.changed.notify_all();
    return true;
  }
  // The writer waits only with nothing taken and nothing pending.
  const bool wake = s.pending.empty() && !s.busy;
  const std::size_t at = s.pending.size();
  s.pending.resize(at + size);
  withLineEnds(s.pending.data() + at);
  lock.unlock();
  if (wake) s.changed.notify_all();
  return true;
}

void StandardStream::GiveUpAt(Clock::time_point when) {
  {
    std::lock_guard lock(m_state->mutex);
    m_state->giveUpAt = std::min(m_state->giveUpAt, when);
  }
  m_state->changed.notify_all();
}

void StandardStream::Finish() {
  State& s = *m_state;
  std::unique_lock lock(s.mutex);
  if (s.finished) return;
  s.finished = true;
  auto done = [&] { return s.closed || s.ended || (s.pending.empty() && !s.busy && !s.direct); };
  while (!done() && Clock::now() < s.giveUpAt) {
    if (s.giveUpAt == Clock::time_point::max()) s.changed.wait(lock);
    else s.changed.wait_until(lock, s.giveUpAt);
  }
  s.stop = true;
  s.changed.notify_all();
  // A write that waits for the reader is cut short, and the writer makes
  // one last attempt with what the reader takes at once; a last attempt
  // that waits all the same (Windows) is cut short after a while. Told
  // again and again, in case a write began only after the word.
  const auto stopped = Clock::now();
  while (!s.ended && Clock::now() < stopped + 2 * kLeaveAfter) {
    if (s.busy && (!s.finalAttempt || Clock::now() >= stopped + kLeaveAfter)) {
      lock.unlock();
      if (s.channel) s.channel->Interrupt();
      lock.lock();
    }
    s.changed.wait_for(lock, std::chrono::milliseconds(20), [&] { return s.ended; });
  }
  const bool ended = s.ended;
  if (!ended) {
    s.dropped += Lines(s.pending);
    s.onClosed = nullptr;
  }
  lock.unlock();
  if (ended) s.thread.join();
  else s.thread.detach();  // it holds the state; the process ends it
}

std::uint64_t StandardStream::dropped() const {
  std::lock_guard lock(m_state->mutex);
  return m_state->dropped;
}

bool StandardStream::closed() const {
  std::lock_guard lock(m_state->mutex);
  return m_state->closed;
}

bool StandardStream::failed() const {
  std::lock_guard lock(m_state->mutex);
  return m_state->failed;
}

}  // namespace movra::cli
