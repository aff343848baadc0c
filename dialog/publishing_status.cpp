// SPDX-License-Identifier: GPL-3.0-or-later
#include "publishing_status.h"

#include <cstdio>
#include <ctime>

#include "record_file.h"

namespace movra::dialog {
namespace {

constexpr std::string_view kTlsProblem = "TLS: ";

// Eight characters and the terminator fit the buffer; a time that LocalTime cannot convert shows
// as "?".
std::string ClockText(WallClock::time_point when) {
  std::tm local{};
  if (!LocalTime(when, &local)) return "?";
  char text[16];
  std::snprintf(text, sizeof text, "%02d:%02d:%02d", local.tm_hour, local.tm_min, local.tm_sec);
  return text;
}

}  // namespace

// The order of the tests decides: off hides everything else, and a live connection hides a refusal
// or problem still set from before. "TLS: bad certificate" becomes "TLS failed (bad certificate)".
std::string PublishingStateLine(const PublishingStatus& s) {
  std::string line;
  if (!s.on) {
    line = "off";
  } else if (s.connected) {
    line = "connected to " + s.host;
  } else if (s.refused) {
    line = "refused (" + s.refusal + ")";
  } else if (s.problem.starts_with(kTlsProblem)) {
    line = "TLS failed (" + s.problem.substr(kTlsProblem.size()) + ")";
  } else {
    line = "offline since " + ClockText(s.offlineSince) + " with " + std::to_string(s.queued) + " queued";
  }
  // Added to whichever state was chosen, "off" included.
  if (s.dropped > 0) line += "; " + std::to_string(s.dropped) + " dropped from a full queue";
  return line;
}

}  // namespace movra::dialog
