// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace movra::publish {

inline constexpr int kMqttPort = 1883;
inline constexpr int kMqttTlsPort = 8883;

// Where the readings go: mqtt://HOST[:PORT]/PREFIX or mqtts://... The
// messages go to PREFIX/reading and PREFIX/status.
struct BrokerUrl {
  bool tls = false;
  std::string host;  // a name, an IPv4 address, or an IPv6 address without its brackets
  int port = kMqttPort;
  std::string prefix;  // a topic without wildcards, no leading or trailing '/'

  std::string readingTopic() const { return prefix + "/reading"; }
  std::string statusTopic() const { return prefix + "/status"; }
  // "mqtt://host:port/prefix", for messages.
  std::string text() const;
};

// nullopt on an unknown scheme, a user name or password (any '@'), a host
// that is neither a name (RFC 1123 labels) nor an IPv4 address (four numbers)
// nor an IPv6 address in brackets, a bad port, a missing prefix or one that is
// no topic to publish to; *error then says which. What it takes reads back
// the same from text().
std::optional<BrokerUrl> ParseBrokerUrl(std::string_view text, std::string* error);

}  // namespace movra::publish
