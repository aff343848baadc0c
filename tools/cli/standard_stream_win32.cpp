// SPDX-License-Identifier: GPL-3.0-or-later
#include <windows.h>

#include <atomic>

#include "standard_stream_channel.h"

namespace movra::cli {
namespace {

// A console, a pipe or a file, written with WriteFile; a write that waits
// for a reader (a full pipe) is ended by cancelling the writer thread's
// synchronous I/O.
class WindowsChannel final : public OutputChannel {
 public:
  explicit WindowsChannel(DWORD which) : m_out(GetStdHandle(which)) {}
  ~WindowsChannel() override {
    if (m_thread) CloseHandle(m_thread);
  }

  Result Write(const char* data, std::size_t size, bool atOnce, std::size_t* written) override {
    // A pipe or a console cannot be asked whether a write would wait; the
    // last attempt waits, and StandardStream cancels it after a while.
    if (atOnce) m_interrupted = false;
    *written = 0;
    if (m_out == nullptr || m_out == INVALID_HANDLE_VALUE) return Result::Closed;
    if (!m_thread) {
      // The writer thread, for Interrupt to cancel its write.
      HANDLE self = nullptr;
      DuplicateHandle(GetCurrentProcess(), GetCurrentThread(), GetCurrentProcess(), &self, 0, FALSE,
                      DUPLICATE_SAME_ACCESS);
      m_thread.store(self);
    }
    while (*written < size) {
      if (m_interrupted) return Result::Interrupted;
      DWORD n = 0;
      const DWORD ask = static_cast<DWORD>(size - *written < 65536 ? size - *written : 65536);
      if (!WriteFile(m_out, data + *written, ask, &n, nullptr)) {
        return GetLastError() == ERROR_OPERATION_ABORTED || m_interrupted ? Result::Interrupted : Result::Closed;
      }
      *written += n;
    }
    return Result::Written;
  }

  void Interrupt() override {
    m_interrupted = true;
    if (const HANDLE thread = m_thread.load()) CancelSynchronousIo(thread);
  }

 private:
  HANDLE m_out;
  std::atomic<HANDLE> m_thread{nullptr};
  std::atomic<bool> m_interrupted{false};
};

}  // namespace

std::unique_ptr<OutputChannel> OutputChannel::Open(bool toError) {
  return std::make_unique<WindowsChannel>(toError ? STD_ERROR_HANDLE : STD_OUTPUT_HANDLE);
}

}  // namespace movra::cli
