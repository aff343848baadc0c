// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstddef>
#include <memory>

namespace movra::cli {

// The platform's writes to standard output or standard error, for
// StandardStream's writer thread. One file per platform: standard_stream_posix.cpp (poll, then a
// write that cannot block), standard_stream_win32.cpp (WriteFile, which a
// cancel ends).
class OutputChannel {
 public:
  enum class Result {
    Written,      // all of it
    Closed,       // the reader has gone (or there is no standard output)
    Interrupted,  // Interrupt came; *written says how much went out, whole lines
  };

  // toError: standard error, else standard output.
  static std::unique_ptr<OutputChannel> Open(bool toError);
  virtual ~OutputChannel() = default;

  // On the writer thread. Lines end in '\n'; a write that is interrupted
  // stops at the end of a line, as far as the platform can tell. atOnce:
  // only what the reader takes without waiting (POSIX; Windows waits, and
  // is interrupted), and Interrupt is not looked at.
  virtual Result Write(const char* data, std::size_t size, bool atOnce, std::size_t* written) = 0;
  // On the thread that has the text, in place of the hand-off to the
  // writer thread: what goes out without waiting for the reader (a file,
  // the null device, a pipe or terminal with room), whole lines; Written
  // when that is all of it. Whatever is left, and a reader gone, is the
  // writer thread's to find out. The default takes nothing (Windows: a
  // WriteFile cannot be asked not to wait).
  virtual Result WriteAtOnce(const char* data, std::size_t size, std::size_t* written) {
    (void)data;
    (void)size;
    *written = 0;
    return Result::Interrupted;
  }
  // Any thread: the Write under way, or the next, returns Interrupted soon.
  virtual void Interrupt() = 0;
};

}  // namespace movra::cli
