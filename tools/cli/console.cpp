// SPDX-License-Identifier: GPL-3.0-or-later
#include "console.h"

#include <cstdarg>
#include <cstdio>
#include <mutex>

namespace movra::cli {
namespace {

std::mutex g_mutex;
bool g_lineOpen = false;  // the last text written ended without a line feed

}  // namespace

void ConsoleDiagnostic(std::string_view text) {
  if (text.empty()) return;
  std::lock_guard lock(g_mutex);
  std::fwrite(text.data(), 1, text.size(), stderr);
  std::fflush(stderr);
  g_lineOpen = text.back() != '\n';
}

void ConsoleError(const char* format, ...) {
  char text[1024];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  std::lock_guard lock(g_mutex);
  std::fprintf(stderr, "%smovra-cli: %s\n", g_lineOpen ? "\n" : "", text);
  std::fflush(stderr);
  g_lineOpen = false;
}

}  // namespace movra::cli
