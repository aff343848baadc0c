// SPDX-License-Identifier: GPL-3.0-or-later
#include "console.h"

#include <cstdarg>
#include <cstdio>
#include <mutex>
#include <string>

#include "standard_stream.h"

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
    std::fwrite(text.data(), 1, text.size(), stderr);
    std::fflush(stderr);
  }
}

}  // namespace

void ConsoleDiagnostic(std::string_view text) {
  if (text.empty()) return;
  std::lock_guard lock(g_mutex);
  Emit(text);
  g_lineOpen = text.back() != '\n';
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
