// SPDX-License-Identifier: GPL-3.0-or-later
#include "diagnostics.h"

#include <cstdarg>
#include <cstdio>

namespace movra {
namespace {

// Sends diagnostic text to one process-wide handler, or to standard output while that handler is
// empty. The handler is a local static, built on first use, so another file's static
// initialisation can already set it.
DiagnosticHandler& Handler() {
  static DiagnosticHandler handler;
  return handler;
}

}  // namespace

void SetDiagnosticHandler(DiagnosticHandler handler) { Handler() = std::move(handler); }

void Diagnostic(std::string_view text) {
  if (const DiagnosticHandler& handler = Handler()) {
    handler(text);
    return;
  }
  // Flushed, so that a pipe shows them in order with everything else.
  std::fwrite(text.data(), 1, text.size(), stdout);
  std::fflush(stdout);
}

void DiagnosticF(const char* format, ...) {
  char text[256];
  va_list args;
  va_start(args, format);
  const int n = std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  if (n < 0) return;
  // vsnprintf returns the length the whole text needs, so 300 characters give a view of the 255
  // that fit, without the closing NUL.
  Diagnostic(std::string_view(text, static_cast<std::size_t>(n) < sizeof text ? static_cast<std::size_t>(n) : sizeof text - 1));
}

}  // namespace movra
