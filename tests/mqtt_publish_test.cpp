// SPDX-License-Identifier: GPL-3.0-or-later
// The publisher's texts without a broker: broker URLs, message payloads in
// any time zone and locale, and the credentials file.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <random>
#include <regex>
#include <tuple>

#include "broker_url.h"
#include "credentials.h"
#include "payload.h"

namespace movra::publish {
namespace {

TEST(BrokerUrl, TakesHostPortAndPrefix) {
  struct Case {
    const char* text;
    bool tls;
    const char* host;
    int port;
    const char* prefix;
  };
  const Case cases[] = {
      {"mqtt://broker.plant/line4/gauge7", false, "broker.plant", 1883, "line4/gauge7"},
      {"mqtt://10.0.0.5:1884/g", false, "10.0.0.5", 1884, "g"},
      {"mqtts://broker/g/", true, "broker", 8883, "g"},
      {"mqtts://broker:9999/a/b/c", true, "broker", 9999, "a/b/c"},
      {"mqtt://[::1]/g", false, "::1", 1883, "g"},
      {"mqtt://[fe80::1]:1885/g", false, "fe80::1", 1885, "g"},
      {"mqtt://[fd00::5]/line4", false, "fd00::5", 1883, "line4"},
      {"mqtt://[::ffff:10.0.0.5]:1/g", false, "::ffff:10.0.0.5", 1, "g"},
      {"mqtt://4gauge/g", false, "4gauge", 1883, "g"},
      {"mqtt://Broker-7.Plant.0a/g", false, "Broker-7.Plant.0a", 1883, "g"},
      {"mqtt://0.0.0.0/g", false, "0.0.0.0", 1883, "g"},
  };
  for (const Case& c : cases) {
    std::string error;
    const auto url = ParseBrokerUrl(c.text, &error);
    ASSERT_TRUE(url) << c.text << ": " << error;
    EXPECT_EQ(url->tls, c.tls) << c.text;
    EXPECT_EQ(url->host, c.host) << c.text;
    EXPECT_EQ(url->port, c.port) << c.text;
    EXPECT_EQ(url->prefix, c.prefix) << c.text;
    EXPECT_EQ(url->readingTopic(), std::string(c.prefix) + "/reading");
    // The text given in messages reads back as the same place.
    const auto again = ParseBrokerUrl(url->text(), &error);
    ASSERT_TRUE(again) << url->text();
    EXPECT_EQ(again->host, url->host);
    EXPECT_EQ(again->port, url->port);
  }
}

TEST(BrokerUrl, RefusesWhatIsNoBrokerOrNoTopic) {
  const std::pair<const char*, const char*> cases[] = {
      {"tcp://host/p", "unknown scheme 'tcp'"},
      {"mqtt:/host/p", "must be mqtt://"},
      {"mqtt://:1883/p", "has no host"},
      {"mqtt://host:/p", "port missing"},
      {"mqtt://host:12ab/p", "port must be 1..65535"},
      {"mqtt://[::1/p", "closing ']'"},
      {"mqtt://[::1]x/p", "expected ':PORT'"},
      {"mqtt://host/", "needs a topic prefix"},
      {"mqtt://host//p", "must not start with '/'"},
      {"mqtt://host/a/+/b", "wildcards"},
      {"mqtt://host/p?x=1", "no query"},
      {"mqtt://host/caf\xe9", "UTF-8"},
      // Hosts: a name, an IPv4 address, or an IPv6 address in brackets.
      {"mqtt://fd00::5/line4", "an IPv6 address goes in brackets"},
      {"mqtt://[fd00::5%eth0]/p", "brackets hold an IPv6 address alone"},
      {"mqtt://[broker]/p", "brackets hold an IPv6 address alone"},
      {"mqtt://[10.0.0.5]/p", "brackets hold an IPv6 address alone"},
      {"mqtt://[]/p", "has no host"},
      {"mqtt://a b/p", "host must be a name"},
      {"mqtt://a[b/p", "host must be a name"},
      {"mqtt://a]b/p", "host must be a name"},
      {"mqtt://bro_ker/p", "host must be a name"},
      {"mqtt://a..b/p", "empty label"},
      {"mqtt://broker./p", "empty label"},
      {"mqtt://.broker/p", "empty label"},
      {"mqtt://-a.b/p", "begins or ends with '-'"},
      {"mqtt://a.b-/p", "begins or ends with '-'"},
      {"mqtt://1.2.3/p", "no IPv4 address"},
      {"mqtt://1.2.3.256/p", "no IPv4 address"},
      {"mqtt://01.2.3.4/p", "no IPv4 address"},
      {"mqtt://0x7f000001/p", "no IPv4 address"},
      {"mqtt://gauge.0x1f/p", "no IPv4 address"},
      {"mqtt://2130706433/p", "no IPv4 address"},
      // Credentials, wherever the '@' stands.
      {"mqtt://me:secret@host/p", "takes no user name or password"},
      {"mqtt://me:se/cret@host/p", "takes no user name or password"},
  };
  for (const auto& [text, says] : cases) {
    std::string error;
    EXPECT_FALSE(ParseBrokerUrl(text, &error)) << text;
    EXPECT_NE(error.find(says), std::string::npos) << text << ": " << error;
  }
  // Built ones: a NUL inside, and the lengths: labels of 63, names of 253.
  const std::string label63(63, 'a');
  const std::pair<std::string, const char*> built[] = {
      {std::string("mqtt://bro\0ker/p", 17), "host must be a name"},
      {"mqtt://" + label63 + "a.b/p", "longer than 63"},
      {"mqtt://" + label63 + ".b/p", nullptr},
      {"mqtt://" + label63 + "." + label63 + "." + label63 + "." + std::string(61, 'b') + "/p", nullptr},
      {"mqtt://" + label63 + "." + label63 + "." + label63 + "." + std::string(62, 'b') + "/p", "longer than 253"},
  };
  for (const auto& [text, says] : built) {
    std::string error;
    EXPECT_EQ(!ParseBrokerUrl(text, &error), says != nullptr) << text.size() << ": " << error;
    if (says) {
      EXPECT_NE(error.find(says), std::string::npos) << error;
    }
  }
}

// Every URL the parser takes reads back as the same place from its own
// text (the text messages show), and its host is one a resolver reads as
// written. Random URLs built from pieces that are often valid and often
// one character off.
TEST(BrokerUrl, EveryAcceptedUrlReadsBackFromItsText) {
  std::mt19937 random(20261222);
  auto pick = [&](std::size_t n) { return static_cast<std::size_t>(random() % n); };
  std::string alphabet = "abcxyzAZ0189-.:[]@/ %#+?_\x7f\xc3\xa9\xff";
  alphabet.push_back('\0');
  auto noise = [&](std::size_t most) {
    std::string s;
    for (std::size_t n = pick(most + 1); n > 0; --n) s += alphabet[pick(alphabet.size())];
    return s;
  };
  const std::vector<std::string> hosts = {"broker",   "broker.plant", "a-b.c1",      "10.0.0.5", "255.255.255.255",
                                          "[::1]",    "[fd00::5]",    "[::ffff:1.2.3.4]", "fd00::5", "1.2.3",
                                          "0x7f.0.0.1", "01.2.3.4",   "a..b",        "-a.b",     "x"};
  auto host = [&] {
    std::string h = hosts[pick(hosts.size())];
    switch (pick(4)) {
      case 0: return noise(6);
      case 1: h.insert(pick(h.size() + 1), 1, alphabet[pick(alphabet.size())]); return h;
      case 2: if (!h.empty()) h.erase(pick(h.size()), 1); return h;
      default: return h;
    }
  };
  const char* const schemes[] = {"mqtt://", "mqtts://", "mqtt:/", "http://"};
  const char* const ports[] = {"", ":1", ":1883", ":65535", ":65536", ":0", ":", ":01883", ":x"};
  const std::regex hostForm(R"([A-Za-z0-9.-]+|[0-9A-Fa-f:.]+)");
  std::size_t accepted = 0;
  const int kRounds = 1000000;
  for (int round = 0; round < kRounds; ++round) {
    std::string text = schemes[pick(4) == 0 ? pick(4) : pick(2)];
    text += host();
    text += ports[pick(std::size(ports))];
    if (pick(8) > 0) text += "/" + (pick(2) ? std::string("line4/gauge7") : noise(8));
    if (pick(4) == 0) text += noise(3);
    std::string error;
    const auto url = ParseBrokerUrl(text, &error);
    if (!url) {
      EXPECT_FALSE(error.empty()) << text;
      continue;
    }
    ++accepted;
    const auto again = ParseBrokerUrl(url->text(), &error);
    ASSERT_TRUE(again) << "'" << text << "' gives '" << url->text() << "': " << error;
    ASSERT_EQ(again->tls, url->tls) << text;
    ASSERT_EQ(again->host, url->host) << text;
    ASSERT_EQ(again->port, url->port) << text;
    ASSERT_EQ(again->prefix, url->prefix) << text;
    ASSERT_EQ(again->text(), url->text()) << text;
    // A name of letters, digits, '-' and '.', or an address.
    ASSERT_TRUE(std::regex_match(url->host, hostForm)) << text;
  }
  // Enough of them were taken to say something.
  EXPECT_GT(accepted, static_cast<std::size_t>(kRounds / 20));
}

// A time zone for the test's length, by a POSIX TZ string (no tz database needed).
class ScopedZone {
 public:
  explicit ScopedZone(const char* tz) {
    if (const char* old = std::getenv("TZ")) m_old = old;
    ::setenv("TZ", tz, 1);
    ::tzset();
  }
  ~ScopedZone() {
    if (m_old) ::setenv("TZ", m_old->c_str(), 1);
    else ::unsetenv("TZ");
    ::tzset();
  }

 private:
  std::optional<std::string> m_old;
};

// 2026-12-22 06:03:07.250 UTC
const WallClock::time_point kMoment = WallClock::time_point(std::chrono::milliseconds(1797919387250LL));

TEST(Payload, TimeIsLocalWithMillisecondsAndItsOffset) {
  const std::pair<const char*, const char*> cases[] = {
      {"CST-8", "2026-12-22T14:03:07.250+08:00"},
      {"UTC0", "2026-12-22T06:03:07.250+00:00"},
      {"NST3:30", "2026-12-22T02:33:07.250-03:30"},
      {"NPT-5:45", "2026-12-22T11:48:07.250+05:45"},
      {"HST10", "2026-12-21T20:03:07.250-10:00"},
      // Summer time in force: December is summer in the south.
      {"AEST-10AEDT,M10.1.0,M4.1.0/3", "2026-12-22T17:03:07.250+11:00"},
  };
  for (const auto& [tz, want] : cases) {
    ScopedZone zone(tz);
    EXPECT_EQ(FormatMessageTime(kMoment), want) << tz;
  }
  ScopedZone zone("UTC0");
  EXPECT_EQ(FormatMessageTime(kMoment + std::chrono::milliseconds(749)), "2026-12-22T06:03:07.999+00:00");
  EXPECT_EQ(FormatMessageTime(kMoment + std::chrono::milliseconds(750)), "2026-12-22T06:03:08.000+00:00");
}

TEST(Payload, ValuesKeepTheDisplaysDigitsInAnyLocale) {
  const std::pair<const char*, const char*> trims[] = {
      {"12.345000", "12.345"}, {"-3.000000", "-3.0"}, {"0.000100", "0.0001"},
      {"1234.567800", "1234.5678"}, {"-0.000000", "-0.0"}, {"7", "7.0"},
  };
  for (const auto& [text, want] : trims) EXPECT_EQ(TrimmedNumber(text), want) << text;

  ScopedZone zone("CST-8");
  // The locale a Qt program takes from its environment writes "12,345"
  // with printf; the payload must not.
  const std::string old = std::setlocale(LC_ALL, nullptr);
  ASSERT_NE(std::setlocale(LC_ALL, "de_DE.UTF-8"), nullptr) << "the test locale is missing (scripts/test makes it)";
  char printed[16];
  std::snprintf(printed, sizeof printed, "%.1f", 1.5);
  EXPECT_STREQ(printed, "1,5") << "a locale that writes no comma proves nothing";
  // 12345 counts at 0.001: the double is 12.345000000000001.
  EXPECT_EQ(ReadingPayload(kMoment, 12345 * 0.001),
            R"({"time":"2026-12-22T14:03:07.250+08:00","value":12.345,"state":"reading"})");
  EXPECT_EQ(ReadingPayload(kMoment, -0.1 * 3),
            R"({"time":"2026-12-22T14:03:07.250+08:00","value":-0.3,"state":"reading"})");
  EXPECT_EQ(ReadingPayload(kMoment, std::nullopt),
            R"({"time":"2026-12-22T14:03:07.250+08:00","value":null,"state":"no-answer"})");
  std::setlocale(LC_ALL, old.c_str());
}

TEST(Payload, AJudgedReadingCarriesItsJudgementAndANoAnswerNone) {
  ScopedZone zone("CST-8");
  const std::string time = R"({"time":"2026-12-22T14:03:07.250+08:00",)";
  const std::tuple<std::optional<double>, std::optional<gauge::Judgement>, std::string> cases[] = {
      {10.012, gauge::Judgement::Within, time + R"("value":10.012,"state":"reading","judgement":"within"})"},
      {9.9, gauge::Judgement::Below, time + R"("value":9.9,"state":"reading","judgement":"below"})"},
      {10.1, gauge::Judgement::Above, time + R"("value":10.1,"state":"reading","judgement":"above"})"},
      {10.1, std::nullopt, time + R"("value":10.1,"state":"reading"})"},
      // A line without a reading is judged nothing, whatever is handed in.
      {std::nullopt, gauge::Judgement::Below, time + R"("value":null,"state":"no-answer"})"},
  };
  for (const auto& [value, judgement, want] : cases) {
    const std::string payload = ReadingPayload(kMoment, value, judgement);
    EXPECT_EQ(payload, want);
    EXPECT_TRUE(nlohmann::json::accept(payload)) << payload;
  }
}

TEST(Payload, StatusIsValidJsonForAnyPortName) {
  ScopedZone zone("CST-8");
  const LinkDescription link{"/dev/serial/by-id/\"odd\\name\"\t", 19200, "odd1", 7};
  const auto online = nlohmann::json::parse(StatusPayload(LinkState::Online, kMoment, link));
  EXPECT_EQ(online.at("state"), "online");
  EXPECT_EQ(online.at("since"), "2026-12-22T14:03:07.250+08:00");
  EXPECT_EQ(online.at("port"), link.port);
  EXPECT_EQ(online.at("baud"), 19200);
  EXPECT_EQ(online.at("parity"), "odd1");
  EXPECT_EQ(online.at("address"), 7);
  EXPECT_EQ(nlohmann::json::parse(StatusPayload(LinkState::NoAnswer, kMoment, link)).at("state"), "no-answer");
  EXPECT_EQ(StatusPayload(LinkState::Offline, kMoment, link), R"({"state":"offline"})");
}

class CredentialsFile : public testing::Test {
 protected:
  void TearDown() override { std::filesystem::remove(path); }
  void Write(const std::string& text, mode_t mode) {
    std::ofstream(path, std::ios::binary) << text;
    ::chmod(path.c_str(), mode);
  }
  std::string path = (std::filesystem::temp_directory_path() / ("movra-cred-" + std::to_string(::getpid()))).string();
};

TEST_F(CredentialsFile, ReadsUserAndPasswordAsTheyStand) {
  Write("# broker of line 4\r\nuser=gauge7\r\npassword= pa=ss word \r\n", 0600);
  Credentials c;
  std::string error;
  ASSERT_TRUE(LoadCredentialsFile(path, &c, &error)) << error;
  EXPECT_EQ(c.user, "gauge7");
  EXPECT_EQ(c.password, " pa=ss word ");
  Write("user=gauge7\n", 0400);
  ASSERT_TRUE(LoadCredentialsFile(path, &c, &error)) << error;
  EXPECT_EQ(c.password, "");
}

TEST_F(CredentialsFile, RefusesFilesOthersMayReadAndLinesItDoesNotKnow) {
  const std::tuple<const char*, mode_t, const char*> cases[] = {
      {"user=a\npassword=b\n", 0644, "open to other users (mode 644)"},
      {"user=a\npassword=b\n", 0660, "open to other users (mode 660)"},
      {"user=a\npassword=b\n", 0604, "open to other users (mode 604)"},
      {"password=b\n", 0600, "has no user=NAME line"},
      {"user=a\nsecret\n", 0600, "line 2 is neither"},
      {"User=a\n", 0600, "line 1 is neither"},
  };
  for (const auto& [text, mode, says] : cases) {
    Write(text, mode);
    Credentials c;
    std::string error;
    EXPECT_FALSE(LoadCredentialsFile(path, &c, &error)) << says;
    EXPECT_NE(error.find(says), std::string::npos) << error;
  }
}

}  // namespace
}  // namespace movra::publish
