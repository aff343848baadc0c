// SPDX-License-Identifier: GPL-3.0-or-later
#include <windows.h>

#include <atomic>
#include <optional>
#include <string>
#include <string_view>

#include "standard_stream_channel.h"
#include "utf8_win32.h"

namespace movra::cli {
namespace {

// A console, a pipe or a file, written with WriteFile; a write that waits
// for a reader (a full pipe) is ended by cancelling the writer thread's
// synchronous I/O. A console shows bytes in its own code page (936 on a
// Chinese Windows), never as UTF-8: it gets the text as UTF-16 instead.
class WindowsChannel final : public OutputChannel {
 public:
  explicit WindowsChannel(DWORD which) : m_out(GetStdHandle(which)) {
    DWORD mode = 0;
    m_console = m_out != nullptr && m_out != INVALID_HANDLE_VALUE && GetConsoleMode(m_out, &mode);
  }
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
    if (m_console && WriteToConsole(std::string_view(data, size))) {
      *written = size;
      return Result::Written;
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
  // The writer hands whole texts, so no character is cut; false (the bytes
  // go as they are) for text that is not UTF-8.
  bool WriteToConsole(std::string_view text) {
    const std::optional<std::wstring> wide = WideFromUtf8(text);
    if (!wide) return false;
    const wchar_t* at = wide->data();
    DWORD left = static_cast<DWORD>(wide->size());
    DWORD n = 0;
    while (left > 0 && WriteConsoleW(m_out, at, left, &n, nullptr) && n > 0) {
      at += n;
      left -= n;
    }
    return left == 0;
  }

  HANDLE m_out;
  bool m_console = false;
  std::atomic<HANDLE> m_thread{nullptr};
  std::atomic<bool> m_interrupted{false};
};

}  // namespace

// A standard handle that is missing is null, which the channel takes as a
// closed output; no handle the program makes takes its place, as a new
// descriptor takes a closed one's number.
void HoldStandardDescriptors() {}

std::unique_ptr<OutputChannel> OutputChannel::Open(bool toError) {
  return std::make_unique<WindowsChannel>(toError ? STD_ERROR_HANDLE : STD_OUTPUT_HANDLE);
}

}  // namespace movra::cli
