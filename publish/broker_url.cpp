// SPDX-License-Identifier: GPL-3.0-or-later
#include "broker_url.h"

#include <mosquitto.h>

#include <charconv>

namespace movra::publish {

std::string BrokerUrl::text() const {
  const bool v6 = host.find(':') != std::string::npos;
  return std::string(tls ? "mqtts://" : "mqtt://") + (v6 ? "[" + host + "]" : host) + ":" + std::to_string(port) +
         "/" + prefix;
}

std::optional<BrokerUrl> ParseBrokerUrl(std::string_view text, std::string* error) {
  auto fail = [&](std::string message) -> std::optional<BrokerUrl> {
    *error = std::move(message);
    return std::nullopt;
  };
  BrokerUrl url;
  const auto scheme = text.find("://");
  if (scheme == std::string_view::npos) return fail("must be mqtt://HOST[:PORT]/PREFIX or mqtts://...");
  const std::string_view name = text.substr(0, scheme);
  if (name == "mqtts") url.tls = true;
  else if (name != "mqtt") return fail("unknown scheme '" + std::string(name) + "' (mqtt or mqtts)");
  url.port = url.tls ? kMqttTlsPort : kMqttPort;
  std::string_view rest = text.substr(scheme + 3);

  const auto slash = rest.find('/');
  std::string_view authority = rest.substr(0, slash);
  const std::string_view path = slash == std::string_view::npos ? std::string_view() : rest.substr(slash + 1);
  if (authority.find('@') != std::string_view::npos)
    return fail("takes no user name or password; use MOVRA_MQTT_USER and MOVRA_MQTT_PASSWORD or --mqtt-credentials");

  std::string_view portText;
  if (authority.starts_with("[")) {
    const auto close = authority.find(']');
    if (close == std::string_view::npos) return fail("an IPv6 address needs its closing ']'");
    url.host = std::string(authority.substr(1, close - 1));
    const std::string_view after = authority.substr(close + 1);
    if (!after.empty() && !after.starts_with(":")) return fail("expected ':PORT' after ']'");
    if (!after.empty()) portText = after.substr(1);
    if (after == ":") return fail("port missing after ':'");
  } else {
    const auto colon = authority.rfind(':');
    url.host = std::string(authority.substr(0, colon));
    if (colon != std::string_view::npos) {
      portText = authority.substr(colon + 1);
      if (portText.empty()) return fail("port missing after ':'");
    }
  }
  if (url.host.empty()) return fail("has no host");
  if (!portText.empty()) {
    int port = 0;
    const auto r = std::from_chars(portText.data(), portText.data() + portText.size(), port);
    if (r.ec != std::errc() || r.ptr != portText.data() + portText.size() || port < 1 || port > 65535)
      return fail("port must be 1..65535, not '" + std::string(portText) + "'");
    url.port = port;
  }

  // A topic to publish to: UTF-8 without wildcards or NUL, and at most
  // 65535 bytes with "/reading" after it (the length field is 16 bits).
  std::string_view prefix = path;
  while (prefix.ends_with("/")) prefix.remove_suffix(1);
  if (prefix.empty()) return fail("needs a topic prefix after the host: mqtt://HOST/PREFIX");
  if (prefix.starts_with("/")) return fail("topic prefix must not start with '/'");
  for (const char c : prefix) {
    if (c == '+' || c == '#') return fail("topic prefix must not hold the wildcards '+' or '#'");
    if (c == '\0') return fail("topic prefix must not hold a NUL");
  }
  if (prefix.size() > 65535 - 8) return fail("topic prefix is too long");
  if (prefix.find('?') != std::string_view::npos) return fail("takes no query ('?')");
  if (mosquitto_validate_utf8(prefix.data(), static_cast<int>(prefix.size())) != MOSQ_ERR_SUCCESS)
    return fail("topic prefix must be UTF-8");
  url.prefix = std::string(prefix);
  return url;
}

}  // namespace movra::publish
