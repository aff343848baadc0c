// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <functional>
#include <string_view>

// printf-style format checking where the compiler has it. mingw-w64's
// printf, which C++ programs get, takes the C99 formats (gnu_printf); the
// plain printf archetype there would check against msvcrt's.
#if defined(__MINGW32__)
#define MOVRA_PRINTF_FORMAT(f, a) __attribute__((format(gnu_printf, f, a)))
#elif defined(__GNUC__)
#define MOVRA_PRINTF_FORMAT(f, a) __attribute__((format(printf, f, a)))
#else
#define MOVRA_PRINTF_FORMAT(f, a)
#endif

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
void DiagnosticF(const char* format, ...) MOVRA_PRINTF_FORMAT(1, 2);

}  // namespace movra
