// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "reading_sink.h"
#include "tolerance.h"

namespace movra::publish {

// The messages' JSON, written here rather than by a JSON library because a
// value must carry the display's own digits: 12.345000 goes out as 12.345,
// never as 12.345000000000001 or 12,345.

// Local time with milliseconds and the UTC offset in force at that moment:
// "2026-12-22T14:03:07.250+08:00".
std::string FormatMessageTime(WallClock::time_point when);

// The display's text of a value ("%f", FormatFixed) without its trailing
// zeros, keeping one digit after the point: "12.345000" -> "12.345",
// "-3.000000" -> "-3.0".
std::string TrimmedNumber(std::string_view fixedText);

// PREFIX/reading: {"time":"...","value":12.345,"state":"reading"}, or
// "value":null,"state":"no-answer" when the line carries no reading. A
// reading judged against a tolerance carries its judgement last:
// {"time":"...","value":12.345,"state":"reading","judgement":"within"}.
std::string ReadingPayload(WallClock::time_point when, std::optional<double> value,
                           std::optional<gauge::Judgement> judgement = std::nullopt);

// The link a status names.
struct LinkDescription {
  std::string port;    // as the operator gave it
  int baud = 0;        // a rate of kBaudRates (line_settings.h)
  std::string parity;  // a cliName of kParityPresets
  int address = 0;     // 1..255
};

enum class LinkState { Online, NoAnswer, Offline };
const char* LinkStateName(LinkState state);  // "online", "no-answer", "offline"

// PREFIX/status (retained): {"state":"online","since":"...","port":"ttyUSB0",
// "baud":38400,"parity":"none2","address":1}; "no-answer" has the same
// fields, since being the last reading's time; "offline" is {"state":"offline"}.
std::string StatusPayload(LinkState state, WallClock::time_point since, const LinkDescription& link);

// A JSON string literal, quotes included.
std::string JsonString(std::string_view text);

}  // namespace movra::publish
