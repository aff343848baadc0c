// SPDX-License-Identifier: GPL-3.0-or-later
#include "payload.h"

#include <chrono>
#include <cstdio>
#include <ctime>

#include "gauge_json.h"
#include "number_text.h"
#include "record_file.h"

namespace movra::publish {
namespace {

// n digits of a value below 10^n, zero-padded.
char* PutDigits(char* out, long long value, int n) {
  for (int i = n - 1; i >= 0; --i, value /= 10) out[i] = static_cast<char>('0' + value % 10);
  return out + n;
}

// The message time into out (kTimeTextSize); returns its end, or out
// itself when there is no local time.
constexpr std::size_t kTimeTextSize = 32;
char* PutMessageTime(char* out, WallClock::time_point when) {
  using namespace std::chrono;
  const auto ms = duration_cast<milliseconds>(when.time_since_epoch()).count();
  long long seconds = ms / 1000;
  long long milli = ms % 1000;
  if (milli < 0) {
    milli += 1000;
    --seconds;
  }
  std::tm local{};
  if (!LocalTime(WallClock::time_point(std::chrono::seconds(seconds)), &local)) return out;
  // The offset is what local time reads minus UTC: computed from the fields
  // themselves, so it needs neither tm_gmtoff nor a platform's gmtime.
  const long long year = local.tm_year + 1900LL;
  const sys_days day{std::chrono::year(static_cast<int>(year)) / (local.tm_mon + 1) / local.tm_mday};
  const long long localSeconds = day.time_since_epoch().count() * 86400LL + local.tm_hour * 3600LL +
                                 local.tm_min * 60LL + local.tm_sec;
  long long offsetMin = (localSeconds - seconds) / 60;
  const char sign = offsetMin < 0 ? '-' : '+';
  if (offsetMin < 0) offsetMin = -offsetMin;
  // Written digit by digit: the publisher formats one of these for every
  // reading, and snprintf costs more than the local time itself.
  // A system_clock time (64-bit nanoseconds) lies between 1677 and 2262.
  char* p = PutDigits(out, year, 4);
  *p++ = '-';
  p = PutDigits(p, local.tm_mon + 1, 2);
  *p++ = '-';
  p = PutDigits(p, local.tm_mday, 2);
  *p++ = 'T';
  p = PutDigits(p, local.tm_hour, 2);
  *p++ = ':';
  p = PutDigits(p, local.tm_min, 2);
  *p++ = ':';
  p = PutDigits(p, local.tm_sec, 2);
  *p++ = '.';
  p = PutDigits(p, milli, 3);
  *p++ = sign;
  p = PutDigits(p, offsetMin / 60 % 100, 2);
  *p++ = ':';
  return PutDigits(p, offsetMin % 60, 2);
}

}  // namespace

std::string FormatMessageTime(WallClock::time_point when) {
  char text[kTimeTextSize];
  return std::string(text, PutMessageTime(text, when));
}

std::string TrimmedNumber(std::string_view fixedText) {
  std::string text(fixedText);
  const auto point = text.find('.');
  if (point == std::string::npos) return text + ".0";
  std::size_t end = text.size();
  while (end > point + 2 && text[end - 1] == '0') --end;
  text.resize(end);
  return text;
}

std::string ReadingPayload(WallClock::time_point when, std::optional<double> value,
                           std::optional<gauge::Judgement> judgement) {
  char time[kTimeTextSize];
  const char* timeEnd = PutMessageTime(time, when);
  std::string payload;
  payload.reserve(96);  // a reading's message is some 75 characters
  payload += "{\"time\":\"";
  payload.append(time, static_cast<std::size_t>(timeEnd - time));
  payload += "\",\"value\":";
  if (value) {
    payload += TrimmedNumber(FormatFixed(*value));
    payload += ",\"state\":\"reading\"";
    if (judgement) {
      payload += ',';
      payload += gauge::JudgementJson(*judgement);
    }
    payload += '}';
  } else {
    payload += "null,\"state\":\"no-answer\"}";
  }
  return payload;
}

const char* LinkStateName(LinkState state) {
  switch (state) {
    case LinkState::Online:
      return "online";
    case LinkState::NoAnswer:
      return "no-answer";
    case LinkState::Offline:
      break;
  }
  return "offline";
}

std::string StatusPayload(LinkState state, WallClock::time_point since, const LinkDescription& link) {
  std::string payload = std::string("{\"state\":\"") + LinkStateName(state) + "\"";
  if (state != LinkState::Offline) {
    payload += ",\"since\":\"" + FormatMessageTime(since) + "\",\"port\":" + JsonString(link.port) +
               ",\"baud\":" + std::to_string(link.baud) + ",\"parity\":" + JsonString(link.parity) +
               ",\"address\":" + std::to_string(link.address);
  }
  return payload + "}";
}

std::string JsonString(std::string_view text) {
  std::string out = "\"";
  for (const char c : text) {
    const auto u = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (u < 0x20) {
      char escape[8];
      std::snprintf(escape, sizeof escape, "\\u%04x", u);
      out += escape;
    } else {
      out += c;  // UTF-8 passes as it is
    }
  }
  return out + "\"";
}

}  // namespace movra::publish
