// SPDX-License-Identifier: GPL-3.0-or-later
// The publisher's texts without a broker: broker URLs, message payloads in
// any time zone and locale, and the credentials file.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <clocale>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>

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
  };
  for (const auto& [text, says] : cases) {
    std::string error;
    EXPECT_FALSE(ParseBrokerUrl(text, &error)) << text;
    EXPECT_NE(error.find(says), std::string::npos) << text << ": " << error;
  }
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
  const bool comma = std::setlocale(LC_ALL, "de_DE.UTF-8") != nullptr;
  // 12345 counts at 0.001: the double is 12.345000000000001.
  EXPECT_EQ(ReadingPayload(kMoment, 12345 * 0.001),
            R"({"time":"2026-12-22T14:03:07.250+08:00","value":12.345,"state":"reading"})");
  EXPECT_EQ(ReadingPayload(kMoment, -0.1 * 3),
            R"({"time":"2026-12-22T14:03:07.250+08:00","value":-0.3,"state":"reading"})");
  EXPECT_EQ(ReadingPayload(kMoment, std::nullopt),
            R"({"time":"2026-12-22T14:03:07.250+08:00","value":null,"state":"no-answer"})");
  std::setlocale(LC_ALL, old.c_str());
  if (!comma) GTEST_LOG_(INFO) << "de_DE.UTF-8 is not installed; checked in the C locale only";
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
  void write(const std::string& text, mode_t mode) {
    std::ofstream(path, std::ios::binary) << text;
    ::chmod(path.c_str(), mode);
  }
  std::string path = (std::filesystem::temp_directory_path() / ("movra-cred-" + std::to_string(::getpid()))).string();
};

TEST_F(CredentialsFile, ReadsUserAndPasswordAsTheyStand) {
  write("# broker of line 4\r\nuser=gauge7\r\npassword= pa=ss word \r\n", 0600);
  Credentials c;
  std::string error;
  ASSERT_TRUE(LoadCredentialsFile(path, &c, &error)) << error;
  EXPECT_EQ(c.user, "gauge7");
  EXPECT_EQ(c.password, " pa=ss word ");
  write("user=gauge7\n", 0400);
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
    write(text, mode);
    Credentials c;
    std::string error;
    EXPECT_FALSE(LoadCredentialsFile(path, &c, &error)) << says;
    EXPECT_NE(error.find(says), std::string::npos) << error;
  }
}

}  // namespace
}  // namespace movra::publish
