// SPDX-License-Identifier: GPL-3.0-or-later
#include "console.h"

#include <cstdarg>
#include <cstdio>
#include <mutex>
#include <string>

#include "standard_stream.h"

#ifdef _WIN32
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <io.h>
#include <windows.h>

#include <optional>
#include <string>

#include "utf8_win32.h"
#endif

namespace movra::cli {
namespace {

std::mutex g_mutex;
bool g_lineOpen = false;             // the last text written ended without a line feed
StandardStream* g_stream = nullptr;  // under g_mutex

// g_mutex held.
void Emit(std::string_view text) {
  if (g_stream) {
    g_stream->PutText(text);
  } else {
    ConsoleWrite(stderr, text);
    std::fflush(stderr);
  }
}

}  // namespace

void ConsoleWrite(std::FILE* stream, std::string_view text) {
#ifdef _WIN32
  // A console shows bytes in its own code page (936 on a Chinese Windows),
  // never as UTF-8: it gets the text as UTF-16. A file or a pipe gets the
  // UTF-8 as it stands.
  const auto handle = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(stream)));
  DWORD mode = 0;
  if (handle != INVALID_HANDLE_VALUE && GetConsoleMode(handle, &mode)) {
    if (const std::optional<std::wstring> wide = WideFromUtf8(text)) {
      std::fflush(stream);  // what went before through the stream comes first
      const wchar_t* at = wide->data();
      DWORD left = static_cast<DWORD>(wide->size());
      DWORD written = 0;
      while (left > 0 && WriteConsoleW(handle, at, left, &written, nullptr) && written > 0) {
        at += written;
        left -= written;
      }
      if (left == 0) return;
    }
  }
#endif
  std::fwrite(text.data(), 1, text.size(), stream);
}

void ConsoleDiagnostic(std::string_view text) {
  if (text.empty()) return;
  std::lock_guard lock(g_mutex);
  Emit(text);
  g_lineOpen = text.back() != '\n';
}

void ConsoleLine(std::string_view text) {
  std::lock_guard lock(g_mutex);
  std::string line = g_lineOpen ? "\n" : "";
  line.append(text).push_back('\n');
  Emit(line);
  g_lineOpen = false;
}

void ConsoleError(const char* format, ...) {
  char text[1024];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  std::lock_guard lock(g_mutex);
  std::string line = g_lineOpen ? "\nmovra-cli: " : "movra-cli: ";
  line.append(text).push_back('\n');
  Emit(line);
  g_lineOpen = false;
}

void SendMessagesTo(StandardStream* stream) {
  std::lock_guard lock(g_mutex);
  g_stream = stream;
}

}  // namespace movra::cli
