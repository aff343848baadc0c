// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdio>
#include <string_view>

#include "diagnostics.h"

namespace movra::cli {

class StandardStream;

// UTF-8 text to standard output or error: on Windows a console gets it as
// wide text (it shows bytes in its own code page), a file or a pipe as
// UTF-8. Elsewhere the bytes as they are.
void ConsoleWrite(std::FILE* stream, std::string_view text);

// Standard error, shared by movra-cli's own messages and the link's
// diagnostics. Some diagnostics end without a line feed ("ERROR!!!"); the
// next message then starts on a line of its own.
void ConsoleDiagnostic(std::string_view text);
// A line of its own on standard error: after a diagnostic that ended
// without a line feed, on the next line.
void ConsoleLine(std::string_view text);
// One message line: "movra-cli: " and the formatted text and a line feed.
void ConsoleError(const char* format, ...) MOVRA_PRINTF_FORMAT(1, 2);

// From now on messages go through stream, which never waits for whoever
// reads standard error (the workers' messages must not); nullptr: straight
// to standard error again.
void SendMessagesTo(StandardStream* stream);

}  // namespace movra::cli
