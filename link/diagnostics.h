// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <functional>
#include <string_view>

namespace movra {

// The serial layer's diagnostics ("ERROR!!!", "last Error: 5\n", ...). They
// go to standard output unless a front end takes them, as movra-cli does to
// keep standard output for readings. Some texts end without a line feed.
using DiagnosticHandler = std::function<void(std::string_view text)>;

// Replaces where diagnostics go; an empty handler restores standard output.
// Set it before any link exists: it is not synchronised with Diagnostic.
void SetDiagnosticHandler(DiagnosticHandler handler);

void Diagnostic(std::string_view text);
// printf-style, for the texts that carry a name or an error code.
void DiagnosticF(const char* format, ...) __attribute__((format(printf, 1, 2)));

}  // namespace movra
