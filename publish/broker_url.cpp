// SPDX-License-Identifier: GPL-3.0-or-later
#include "broker_url.h"

#include <mosquitto.h>

#ifdef _WIN32
#include <winsock2.h>
#include <ws2tcpip.h>
#else
#include <arpa/inet.h>
#endif

#include <algorithm>
#include <charconv>

namespace movra::publish {
namespace {

// Plain ASCII ranges, unlike isdigit and isalpha, do not depend on the locale and take a negative
// char, such as a byte of UTF-8, without undefined behaviour.
bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool IsHexDigit(char c) { return IsDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

// Four decimal numbers 0..255 without leading zeros: the one form every
// resolver reads alike ("1.2.3", "017.0.0.1" and "0x7f.0.0.1" it does not).
bool IsIpv4(std::string_view text) {
  int parts = 0;
  while (true) {
    const auto dot = text.find('.');
    const std::string_view part = text.substr(0, dot);
    // At most three characters also keeps value at 999 or less, so it cannot overflow. A trailing
    // dot, as in "1.2.3.4.", leaves an empty part and fails here.
    if (part.empty() || part.size() > 3 || (part.size() > 1 && part.front() == '0')) return false;
    int value = 0;
    for (const char c : part) {
      if (!IsDigit(c)) return false;
      value = value * 10 + (c - '0');
    }
    if (value > 255 || ++parts > 4) return false;
    if (dot == std::string_view::npos) return parts == 4;
    text.remove_prefix(dot + 1);
  }
}

bool IsIpv6(std::string_view text) {
  // inet_pton reads up to a NUL: a "::1\0x" would pass.
  const auto allowed = [](char c) { return IsHexDigit(c) || c == ':' || c == '.'; };
  if (text.size() >= INET6_ADDRSTRLEN || !std::all_of(text.begin(), text.end(), allowed)) return false;
  char copy[INET6_ADDRSTRLEN] = {};
  text.copy(copy, text.size());
  unsigned char address[16];
  return inet_pton(AF_INET6, copy, address) == 1;
}

// A label that the resolver's inet_aton would read as a number: decimal or
// octal digits, or 0x and hexadecimal digits (or none).
bool LooksNumeric(std::string_view label) {
  // "0x7f" and a bare "0x" count as numbers; "7f" does not, as without the prefix only digits do.
  if (label.size() >= 2 && label[0] == '0' && (label[1] == 'x' || label[1] == 'X'))
    return std::all_of(label.begin() + 2, label.end(), IsHexDigit);
  return !label.empty() && std::all_of(label.begin(), label.end(), IsDigit);
}

// Why text is no host name (labels of letters, digits and '-', RFC 1123),
// or empty when it is one.
std::string NameProblem(std::string_view text) {
  if (text.size() > 253) return "host name is longer than 253 characters";
  std::string_view rest = text, last;
  while (true) {
    const auto dot = rest.find('.');
    const std::string_view label = rest.substr(0, dot);
    // This check comes before front() and back() below, which need a label that is not empty. It
    // also refuses the fully qualified form "example.com.".
    if (label.empty()) return "host name has an empty label (\"..\", or a '.' at its start or end)";
    if (label.size() > 63) return "a label of the host name is longer than 63 characters";
    for (const char c : label)
      if (!IsLetter(c) && !IsDigit(c) && c != '-')
        return "host must be a name (letters, digits, '-' and '.'), an IPv4 address or an IPv6 address in "
               "brackets";
    if (label.front() == '-' || label.back() == '-') return "a label of the host name begins or ends with '-'";
    last = label;
    if (dot == std::string_view::npos) break;
    rest.remove_prefix(dot + 1);
  }
  if (LooksNumeric(last))
    return "host is no IPv4 address (four numbers 0..255, no leading zeros) and no name";
  return {};
}

}  // namespace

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
  // First of all, and anywhere: a password may hold a '/' or a "://", and
  // no part of such a text is ever quoted back.
  if (text.find('@') != std::string_view::npos)
    return fail("takes no user name or password (no '@'); set MOVRA_MQTT_USER and MOVRA_MQTT_PASSWORD, or name a "
                "file with --mqtt-credentials FILE");
  BrokerUrl url;
  const auto scheme = text.find("://");
  if (scheme == std::string_view::npos) return fail("must be mqtt://HOST[:PORT]/PREFIX or mqtts://...");
  const std::string_view name = text.substr(0, scheme);
  if (name == "mqtts") url.tls = true;
  else if (name != "mqtt") return fail("unknown scheme '" + std::string(name) + "' (mqtt or mqtts)");
  url.port = url.tls ? kMqttTlsPort : kMqttPort;
  std::string_view rest = text.substr(scheme + 3);

  const auto slash = rest.find('/');
  const std::string_view authority = rest.substr(0, slash);
  // Without a slash, npos + 1 would wrap to 0 and take the host for the path. The path is left
  // empty instead and refused below as a missing prefix.
  const std::string_view path = slash == std::string_view::npos ? std::string_view() : rest.substr(slash + 1);

  std::string_view host, portText;
  bool hasPort = false;
  if (authority.starts_with("[")) {
    const auto close = authority.find(']');
    if (close == std::string_view::npos) return fail("an IPv6 address needs its closing ']'");
    // The '[' stands at 0, so close is at least 1 and the length cannot wrap; "[]" gives an empty
    // host, refused below.
    host = authority.substr(1, close - 1);
    const std::string_view after = authority.substr(close + 1);
    if (!after.empty() && !after.starts_with(":")) return fail("expected ':PORT' after ']'");
    hasPort = !after.empty();
    if (hasPort) portText = after.substr(1);
    if (host.empty()) return fail("has no host");
    if (!IsIpv6(host)) return fail("brackets hold an IPv6 address alone (no zone, no name)");
  } else {
    const auto colon = authority.find(':');
    host = authority.substr(0, colon);
    if (colon != std::string_view::npos) {
      hasPort = true;
      portText = authority.substr(colon + 1);
      // A second colon means an IPv6 address without brackets: "fd00::5" splits into host "fd00"
      // and port text ":5".
      if (portText.find(':') != std::string_view::npos)
        return fail("an IPv6 address goes in brackets: mqtt://[fd00::5]:PORT/PREFIX");
    }
    if (host.empty()) return fail("has no host");
    // The IPv4 test goes first, because NameProblem refuses every host whose last label is a
    // number.
    if (!IsIpv4(host)) {
      const std::string problem = NameProblem(host);
      if (!problem.empty()) return fail(problem);
    }
  }
  url.host = std::string(host);
  if (hasPort) {
    if (portText.empty()) return fail("port missing after ':'");
    int port = 0;
    const auto r = std::from_chars(portText.data(), portText.data() + portText.size(), port);
    // from_chars stops at the first character that is no digit, so the end pointer must be
    // checked: "1883x" would otherwise pass as 1883. A number too large for int sets r.ec, and a
    // negative one falls below 1.
    if (r.ec != std::errc() || r.ptr != portText.data() + portText.size() || port < 1 || port > 65535)
      return fail("port must be 1..65535, not '" + std::string(portText) + "'");
    url.port = port;
  }

  // A topic to publish to: UTF-8 without wildcards or NUL, and at most
  // 65535 bytes with "/reading" after it (the length field is 16 bits).
  std::string_view prefix = path;
  while (prefix.ends_with("/")) prefix.remove_suffix(1);
  // Checked after the trailing slashes are gone, so a path of slashes alone counts as missing too.
  if (prefix.empty()) return fail("needs a topic prefix after the host: mqtt://HOST/PREFIX");
  if (prefix.starts_with("/")) return fail("topic prefix must not start with '/'");
  for (const char c : prefix) {
    if (c == '+' || c == '#') return fail("topic prefix must not hold the wildcards '+' or '#'");
    if (c == '\0') return fail("topic prefix must not hold a NUL");
  }
  // "/reading" is 8 bytes, which leaves 65527 for the prefix; "/status" is shorter and fits as
  // well. The limit also keeps the cast to int below in range.
  if (prefix.size() > 65535 - 8) return fail("topic prefix is too long");
  if (prefix.find('?') != std::string_view::npos) return fail("takes no query ('?')");
  if (mosquitto_validate_utf8(prefix.data(), static_cast<int>(prefix.size())) != MOSQ_ERR_SUCCESS)
    return fail("topic prefix must be UTF-8");
  url.prefix = std::string(prefix);
  return url;
}

}  // namespace movra::publish
