// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string_view>

namespace movra::cli {

// Standard output or standard error, written by a thread of its own:
// whoever hands it text (the polling thread, with each reading or a link
// diagnostic) never waits for whoever reads it, be it a pipe nobody drains
// or a terminal on hold. Text waits in a bounded buffer; a line that finds
// it full is dropped and counted.
//
// A reader that goes away (the pipe closed: `| head -n 1`) ends the
// writing: onClosed is called once, from the writer thread, and later text
// goes nowhere, as nobody could see it.
// Opens the null device onto each of standard input, output and error
// that is closed, before anything else makes a descriptor, which would
// take its number (a wake pipe on descriptor 1 waits for ever for room).
// A standard output or error closed at start counts as a reader gone at
// once. Called first thing in main; nothing to do on Windows.
void HoldStandardDescriptors();

class StandardStream {
 public:
  using Clock = std::chrono::steady_clock;
  enum class Which { Output, Error };
  // Some ten minutes of readings at 20 a second, a line being 10 to 12 bytes.
  static constexpr std::size_t kBufferBytes = 128 * 1024;

  explicit StandardStream(Which which, std::function<void()> onClosed = {}, std::size_t bufferBytes = kBufferBytes);
  ~StandardStream();  // Finish, giving up on the reader after half a second
  StandardStream(const StandardStream&) = delete;
  StandardStream& operator=(const StandardStream&) = delete;

  // Any thread: the line (without its line end) goes out after what came
  // before it. Never waits for the reader; false when it was dropped.
  bool Put(std::string_view line);
  // The same for text that ends its lines itself, or leaves its last one
  // open (a diagnostic without a line end). '\n' is the line end in text.
  bool PutText(std::string_view text);

  // Any thread (a stop signal's): past this moment Finish waits no more for
  // the reader; what it has not taken by then is dropped and counted.
  void GiveUpAt(Clock::time_point when);

  // Waits until everything is out, the reader has gone, or the give-up
  // moment has passed; then ends the writer thread. Runs once.
  void Finish();

  // Lines dropped: from a full buffer, and those Finish gave up on.
  std::uint64_t dropped() const;
  bool closed() const;
  // The writer thread ended on an exception (nothing more was written).
  bool failed() const;

  struct State;  // shared with the writer thread (standard_stream.cpp)

 private:
  bool Append(std::string_view text, bool endLine);

  std::shared_ptr<State> m_state;
};

}  // namespace movra::cli
