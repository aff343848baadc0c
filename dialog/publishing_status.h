// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <string>

#include "reading_sink.h"

namespace movra::dialog {

// What the window's publishing panel says of the publisher, as the front
// end reads it from the publisher's statistics (MqttPublisher::stats).
struct PublishingStatus {
  bool on = false;         // the operator turned publishing on
  bool connected = false;
  bool refused = false;    // the broker refused the last attempt
  std::string host{};      // the broker's, as the URL names it
  std::string refusal{};   // the broker's words when it refused
  std::string problem{};   // why the last attempt failed or the connection was lost ("TLS: ..." for TLS)
  WallClock::time_point offlineSince{};
  std::uint64_t queued = 0;   // taken in, not yet acknowledged
  std::uint64_t dropped = 0;  // the oldest, taken out of a full queue
};

// The panel's state line, and the display's tooltip: "off", "connected to
// HOST", "offline since HH:mm:ss with N queued" (local time), "refused
// (REASON)", "TLS failed (REASON)"; with "; N dropped from a full queue"
// after it once any were.
std::string PublishingStateLine(const PublishingStatus& status);

// The display's tooltip: the reading's note, then the publishing state line
// on a line of its own; either may be empty. For each view's own strings.
template <class Text>
Text DisplayTooltip(const Text& note, const Text& publishing) {
  if (publishing.size() == 0) return note;
  if (note.size() == 0) return publishing;
  return note + typename Text::value_type('\n') + publishing;
}

}  // namespace movra::dialog
