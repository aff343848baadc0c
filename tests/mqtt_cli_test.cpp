// SPDX-License-Identifier: GPL-3.0-or-later
// movra-cli publishing to a real mosquitto broker of the test's own, read
// back by a subscriber: every record line once and in order, a broker that
// goes away and comes back, the last will, a refused password, and the
// options' usage errors.
#include <gtest/gtest.h>
#include <openssl/pem.h>
#include <openssl/x509v3.h>
#include <sys/socket.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <functional>
#include <map>
#include <nlohmann/json.hpp>
#include <regex>
#include <stdexcept>
#include <thread>

#include "broker.h"
#include "broker_subscriber.h"
#include "cli_options.h"
#include "process.h"
#include "run_events.h"
#include "session.h"
#include "short_settle.h"
#include "simulated_sensor.h"

namespace movra {
namespace {

using namespace std::chrono_literals;
using nlohmann::json;
using test::Broker;
using test::BrokerSubscriber;
using test::Process;

const std::string kCli = MOVRA_CLI_PATH;

// movra-cli, with a short settle after it opens the port.
struct CliProcess : Process {
  explicit CliProcess(const std::vector<std::string>& args, const std::string& dir = {},
                      const std::function<void()>& inChild = {})
      : Process(kCli, test::ShortSettle(args), dir, inChild) {}
};
const std::string kPrefix = "plant/line4/gauge7";
const std::string kReadingTopic = kPrefix + "/reading";
const std::string kStatusTopic = kPrefix + "/status";

// An environment variable set for the children started while it lives.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const std::string& value) : m_name(name) { ::setenv(name, value.c_str(), 1); }
  ~ScopedEnv() { ::unsetenv(m_name); }

 private:
  const char* m_name;
};

struct RecordLine {
  std::string stamp;  // "2024/3/5 9:7:2", the file's own local time
  std::string value;  // "12.345000" or "-999.000000"
};

std::vector<RecordLine> ReadRecord(const std::string& path) {
  std::vector<RecordLine> lines;
  const std::string content = Process::Slurp(path);
  std::size_t at = 0;
  for (std::size_t end; (end = content.find("\r\n", at)) != std::string::npos; at = end + 2) {
    const std::string line = content.substr(at, end - at);
    const auto comma = line.find(',');
    lines.push_back({line.substr(0, comma), line.substr(comma + 1)});
  }
  return lines;
}

// A reading message as the file would show it: the time to the second,
// unpadded, and the value, or the marker for a line without a reading.
// Also checks the message's own form.
struct Published {
  std::string time;  // the message's full time, milliseconds and offset
  RecordLine asLine;
};

Published Decode(const std::string& payload) {
  const json j = json::parse(payload);
  Published p;
  p.time = j.at("time").get<std::string>();
  std::smatch m;
  const std::regex form(R"((\d{4})-(\d\d)-(\d\d)T(\d\d):(\d\d):(\d\d)\.\d{3}[+-]\d\d:\d\d)");
  EXPECT_TRUE(std::regex_match(p.time, m, form)) << payload;
  if (m.size() == 7) {
    auto n = [&](int i) { return std::to_string(std::stoi(m[i].str())); };
    p.asLine.stamp = n(1) + "/" + n(2) + "/" + n(3) + " " + n(4) + ":" + n(5) + ":" + n(6);
  }
  if (j.at("value").is_null()) {
    EXPECT_EQ(j.at("state"), "no-answer") << payload;
    p.asLine.value = "-999.000000";
  } else {
    EXPECT_EQ(j.at("state"), "reading") << payload;
    char text[64];
    std::snprintf(text, sizeof text, "%f", j.at("value").get<double>());
    p.asLine.value = text;
  }
  return p;
}

// The reading messages with QoS 1's redeliveries taken out (by time), in
// the order they first came.
std::vector<Published> Deduplicated(const std::vector<std::string>& payloads, std::size_t* duplicates = nullptr) {
  std::vector<Published> out;
  std::map<std::string, std::string> seen;
  std::size_t doubled = 0;
  for (const std::string& payload : payloads) {
    Published p = Decode(payload);
    const auto [it, fresh] = seen.emplace(p.time, payload);
    if (!fresh) {
      EXPECT_EQ(it->second, payload) << "two different messages with one time";
      ++doubled;
      continue;
    }
    out.push_back(std::move(p));
  }
  if (duplicates) *duplicates = doubled;
  return out;
}

void ExpectSameLines(const std::vector<Published>& got, const std::vector<RecordLine>& want, std::size_t from = 0) {
  ASSERT_EQ(got.size(), want.size() - from);
  for (std::size_t i = 0; i < got.size(); ++i) {
    EXPECT_EQ(got[i].asLine.stamp, want[from + i].stamp) << "message " << i;
    EXPECT_EQ(got[i].asLine.value, want[from + i].value) << "message " << i;
  }
}

std::string StatusState(const std::string& payload) {
  return payload.empty() ? std::string() : json::parse(payload).at("state").get<std::string>();
}

// A self-signed certificate (its own CA) and its key, in PEM, made for the
// test: subjectAltName says whom it is for ("IP:127.0.0.1", "DNS:broker.test").
struct SelfSigned {
  std::string certificate;
  std::string key;
};

SelfSigned MakeSelfSigned(const std::string& subjectAltName) {
  SelfSigned made;
  EVP_PKEY* key = EVP_EC_gen("P-256");
  X509* cert = X509_new();
  X509_set_version(cert, 2);
  ASN1_INTEGER_set(X509_get_serialNumber(cert), 1);
  X509_gmtime_adj(X509_getm_notBefore(cert), -3600);
  X509_gmtime_adj(X509_getm_notAfter(cert), 24 * 3600);
  X509_set_pubkey(cert, key);
  X509_NAME* name = X509_get_subject_name(cert);
  X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("movra test broker"),
                             -1, -1, 0);
  X509_set_issuer_name(cert, name);
  X509V3_CTX context;
  X509V3_set_ctx_nodb(&context);
  X509V3_set_ctx(&context, cert, cert, nullptr, nullptr, 0);
  for (const auto& [nid, value] : {std::pair{NID_subject_alt_name, subjectAltName},
                                   std::pair{NID_basic_constraints, std::string("critical,CA:TRUE")}}) {
    X509_EXTENSION* extension = X509V3_EXT_conf_nid(nullptr, &context, nid, value.c_str());
    X509_add_ext(cert, extension, -1);
    X509_EXTENSION_free(extension);
  }
  X509_sign(cert, key, EVP_sha256());
  auto pem = [](auto write) {
    BIO* out = BIO_new(BIO_s_mem());
    write(out);
    char* data = nullptr;
    const long size = BIO_get_mem_data(out, &data);
    std::string text(data, static_cast<std::size_t>(size));
    BIO_free(out);
    return text;
  };
  made.certificate = pem([&](BIO* out) { PEM_write_bio_X509(out, cert); });
  made.key = pem([&](BIO* out) { PEM_write_bio_PrivateKey(out, key, nullptr, nullptr, 0, nullptr, nullptr); });
  X509_free(cert);
  EVP_PKEY_free(key);
  return made;
}

void WriteFile(const std::filesystem::path& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
  ::chmod(path.c_str(), 0600);
}

class MqttOnSensor : public testing::Test {
 protected:
  void SetUp() override {
    sim::SimSettings settings;
    settings.fixedCount = 12345;
    sensor = std::make_unique<sim::SimulatedSensor>(settings);
    ASSERT_TRUE(sensor->Start());
    port = sensor->portPath();
    dir = std::filesystem::temp_directory_path() /
          ("movra-mqtt-" + std::to_string(::getpid()) + "-" +
           testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
  }
  void TearDown() override { std::filesystem::remove_all(dir); }

  std::string clientId() const {
    return std::string("movra-test-") + std::to_string(::getpid()) + "-" +
           testing::UnitTest::GetInstance()->current_test_info()->name();
  }
  // Waits until the subscriber holds n distinct readings (QoS 1 may bring some twice).
  bool WaitForReadings(BrokerSubscriber& sub, std::size_t n, std::chrono::milliseconds within = 10s) {
    const auto deadline = std::chrono::steady_clock::now() + within;
    while (std::chrono::steady_clock::now() < deadline) {
      if (Deduplicated(sub.payloads(kReadingTopic)).size() >= n) return true;
      sub.WaitFor([] { return false; }, 100ms);
    }
    return false;
  }

  std::unique_ptr<sim::SimulatedSensor> sensor;
  std::string port;
  std::filesystem::path dir;
};

TEST_F(MqttOnSensor, EveryRecordLineArrivesOnceInOrderAndTheStatusFollowsTheLink) {
  Broker broker;
  ASSERT_TRUE(broker.Start()) << broker.log();
  BrokerSubscriber sub(broker.port(), kPrefix, clientId());
  ASSERT_TRUE(sub.Start());

  const std::string file = (dir / "run.csv").string();
  CliProcess cli({"record", "--port", port, "--interval", "100", "--duration", "2", "--out", file, "--mqtt",
                     broker.url(kPrefix)});
  ASSERT_EQ(cli.Wait(), 0) << cli.err();
  const std::vector<RecordLine> lines = ReadRecord(file);
  ASSERT_GE(lines.size(), 15u);
  // Finish waited for the broker's acknowledgements: all are there by now
  // but for the subscriber's own delivery.
  ASSERT_TRUE(WaitForReadings(sub, lines.size(), 5s));
  std::size_t duplicates = 0;
  ExpectSameLines(Deduplicated(sub.payloads(kReadingTopic), &duplicates), lines);
  EXPECT_EQ(duplicates, 0u) << "nothing was redelivered on a steady connection";

  // The display's digits, not the double's: 12.345000 goes out as 12.345.
  const std::string last = sub.payloads(kReadingTopic).back();
  EXPECT_NE(last.find("\"value\":12.345,\"state\":\"reading\"}"), std::string::npos) << last;

  const std::vector<std::string> status = sub.payloads(kStatusTopic);
  ASSERT_GE(status.size(), 2u);
  const json online = json::parse(status.front());
  EXPECT_EQ(online.at("state"), "online");
  EXPECT_EQ(online.at("port"), port);
  EXPECT_EQ(online.at("baud"), 38400);
  EXPECT_EQ(online.at("parity"), "none2");
  EXPECT_EQ(online.at("address"), 1);
  EXPECT_EQ(StatusState(status.back()), "offline") << "a clean end says offline";

  const std::string summary = "published " + std::to_string(lines.size()) + ", queued 0, dropped 0\n";
  EXPECT_NE(cli.err().find(summary), std::string::npos) << cli.err();
}

TEST_F(MqttOnSensor, ReadPublishesWhatItPrintsAndASilentSensorIsNoAnswer) {
  Broker broker;
  ASSERT_TRUE(broker.Start()) << broker.log();
  BrokerSubscriber sub(broker.port(), kPrefix, clientId());
  ASSERT_TRUE(sub.Start());

  {
    CliProcess cli({"read", "--port", port, "--count", "5", "--mqtt", broker.url(kPrefix)});
    ASSERT_EQ(cli.Wait(), 0) << cli.err();
    EXPECT_EQ(cli.out(), "12.345000\n12.345000\n12.345000\n12.345000\n12.345000\n");
  }
  ASSERT_TRUE(WaitForReadings(sub, 5, 5s));
  sub.WaitFor([] { return false; }, 300ms);  // nothing more may come
  EXPECT_EQ(sub.payloads(kReadingTopic).size(), 5u) << "read publishes the readings it prints, no more";

  // The sensor falls silent mid-record: no-answer lines, and the status
  // says so until the readings come back.
  const std::string file = (dir / "silent.csv").string();
  CliProcess cli({"record", "--port", port, "--interval", "100", "--duration", "3", "--out", file, "--mqtt",
                     broker.url(kPrefix)});
  ASSERT_TRUE(sub.WaitFor([&] { return StatusState(sub.lastLocked(kStatusTopic)) == "online"; }, 5s));
  sensor->SetFaults({.silent = true});
  ASSERT_TRUE(sub.WaitFor([&] { return StatusState(sub.lastLocked(kStatusTopic)) == "no-answer"; }, 3s));
  sensor->SetFaults({});
  ASSERT_TRUE(sub.WaitFor([&] { return StatusState(sub.lastLocked(kStatusTopic)) == "online"; }, 3s));
  ASSERT_EQ(cli.Wait(), 0) << cli.err();
  const std::vector<RecordLine> lines = ReadRecord(file);
  ASSERT_TRUE(WaitForReadings(sub, 5 + lines.size(), 5s));
  const std::vector<Published> got = Deduplicated(sub.payloads(kReadingTopic));
  ExpectSameLines(std::vector<Published>(got.begin() + 5, got.end()), lines);
  EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [](const RecordLine& l) { return l.value == "-999.000000"; }));
}

// With the gauge, each reading goes with its judgement and the statistics
// go to PREFIX/stats, retained, after every N readings and at the end; a
// run without it publishes exactly what it did before.
TEST_F(MqttOnSensor, TheGaugesJudgementsAndStatisticsGoWithTheReadings) {
  Broker broker;
  ASSERT_TRUE(broker.Start()) << broker.log();
  BrokerSubscriber sub(broker.port(), kPrefix, clientId());
  ASSERT_TRUE(sub.Start());
  struct Case {
    std::vector<std::string> more;
    int status;
    const char* judgement;              // in every reading's message; nullptr: none
    std::vector<std::uint64_t> counts;  // of the statistics messages, in order
  };
  const Case cases[] = {
      {{"--count", "25", "--lower", "12.3", "--upper", "12.345", "--mqtt-stats-every", "10"}, 0, "within",
       {10, 20, 25}},
      {{"--count", "3", "--upper", "12.3"}, 8, "above", {3}},
      {{"--count", "3", "--stats"}, 0, nullptr, {3}},
      {{"--count", "3"}, 0, nullptr, {}},
  };
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    const std::string prefix = kPrefix + "/case" + std::to_string(i);
    std::vector<std::string> args = {"read", "--port", port, "--mqtt", broker.url(prefix)};
    args.insert(args.end(), c.more.begin(), c.more.end());
    CliProcess cli(args);
    EXPECT_EQ(cli.Wait(), c.status) << cli.err();
    const std::size_t readings = std::stoul(c.more[1]);
    ASSERT_TRUE(sub.WaitFor([&] { return sub.countLocked(prefix + "/reading") >= readings; }, 5s)) << cli.err();
    ASSERT_TRUE(sub.WaitFor([&] { return StatusState(sub.lastLocked(prefix + "/status")) == "offline"; }, 5s));
    for (const std::string& payload : sub.payloads(prefix + "/reading")) {
      const json j = json::parse(payload);
      EXPECT_EQ(j.contains("judgement") ? j.at("judgement").get<std::string>() : "", c.judgement ? c.judgement : "")
          << payload;
    }
    std::vector<std::uint64_t> counts;
    for (const std::string& payload : sub.payloads(prefix + "/stats")) {
      const json j = json::parse(payload);
      counts.push_back(j.at("count").get<std::uint64_t>());
      EXPECT_EQ(j.at("mean"), 12.345) << payload;
      EXPECT_EQ(j.at("range"), 0.0) << payload;
    }
    EXPECT_EQ(counts, c.counts) << "case " << i;
  }
  // The last statistics are retained: a newcomer is told at once.
  BrokerSubscriber late(broker.port(), kPrefix + "/case0", clientId() + "-late");
  ASSERT_TRUE(late.Start());
  ASSERT_TRUE(late.WaitFor([&] { return !late.lastLocked(kPrefix + "/case0/stats").empty(); }, 2s));
  const json last = json::parse(late.lastLocked(kPrefix + "/case0/stats"));
  EXPECT_EQ(last.at("count"), 25);
  EXPECT_EQ(last.at("lower"), 12.3);
  EXPECT_EQ(last.at("upper"), 12.345);
  EXPECT_EQ(last.at("below"), 0);
  EXPECT_EQ(last.at("above"), 0);
}

// record: each line that carries a reading is judged, a line with the
// marker is not; its statistics are of those lines, every 20 by default.
TEST_F(MqttOnSensor, ARecordsLinesAreJudgedAndCountedButNeverTheMarker) {
  Broker broker;
  ASSERT_TRUE(broker.Start()) << broker.log();
  BrokerSubscriber sub(broker.port(), kPrefix, clientId());
  ASSERT_TRUE(sub.Start());
  const std::string file = (dir / "judged.csv").string();
  CliProcess cli({"record", "--port", port, "--interval", "51", "--duration", "2.5", "--out", file, "--mqtt",
                     broker.url(kPrefix), "--nominal", "12.4", "--lower-tol", "-0.05", "--upper-tol", "0.05"});
  ASSERT_TRUE(sub.WaitFor([&] { return StatusState(sub.lastLocked(kStatusTopic)) == "online"; }, 5s));
  sensor->SetFaults({.silent = true});
  ASSERT_TRUE(sub.WaitFor([&] { return StatusState(sub.lastLocked(kStatusTopic)) == "no-answer"; }, 3s));
  sensor->SetFaults({});
  ASSERT_EQ(cli.Wait(), 0) << cli.err();
  const std::vector<RecordLine> lines = ReadRecord(file);
  ASSERT_TRUE(WaitForReadings(sub, lines.size(), 5s));
  std::uint64_t withReading = 0, marked = 0;
  for (const std::string& payload : sub.payloads(kReadingTopic)) {
    const json j = json::parse(payload);
    if (j.at("value").is_null()) {
      EXPECT_FALSE(j.contains("judgement")) << payload;
      ++marked;
    } else {
      EXPECT_EQ(j.at("judgement"), "below") << payload;
      ++withReading;
    }
  }
  ASSERT_GT(marked, 0u) << "the sensor fell silent";
  ASSERT_GE(withReading, 20u);
  const std::vector<std::string> stats = sub.payloads(kPrefix + "/stats");
  ASSERT_FALSE(stats.empty());
  for (std::size_t i = 0; i + 1 < stats.size(); ++i)
    EXPECT_EQ(json::parse(stats[i]).at("count"), 20 * (i + 1)) << stats[i];
  const json last = json::parse(stats.back());
  EXPECT_EQ(last.at("count"), withReading);
  EXPECT_EQ(last.at("below"), withReading);
  EXPECT_TRUE(last.at("cp").is_null()) << "a sigma of 0";
  EXPECT_NE(cli.err().find("stats: count " + std::to_string(withReading) + ", mean 12.345000,"), std::string::npos)
      << cli.err();
}

TEST_F(MqttOnSensor, ABrokerGoneForFiveSecondsLosesNothing) {
  Broker broker;
  ASSERT_TRUE(broker.Start()) << broker.log();
  // A persistent session: the broker keeps what comes while the subscriber
  // has not yet reconnected after the restart.
  BrokerSubscriber sub(broker.port(), kPrefix, clientId());
  ASSERT_TRUE(sub.Start());

  const std::string file = (dir / "gap.csv").string();
  CliProcess cli({"record", "--port", port, "--interval", "60", "--duration", "10", "--out", file, "--mqtt",
                     broker.url(kPrefix)});
  ASSERT_TRUE(sub.WaitFor([&] { return sub.countLocked(kReadingTopic) >= 10; }, 5s));
  // Frozen first, so that the broker goes with messages on the wire it has
  // not acknowledged: they must be sent again.
  broker.Freeze();
  std::this_thread::sleep_for(1s);
  broker.Stop();
  std::this_thread::sleep_for(5s);
  ASSERT_TRUE(broker.Start()) << broker.log();
  ASSERT_EQ(cli.Wait(), 0) << cli.err();

  const std::vector<RecordLine> lines = ReadRecord(file);
  ASSERT_GE(lines.size(), 100u);
  ASSERT_TRUE(WaitForReadings(sub, lines.size(), 10s)) << cli.err();
  ExpectSameLines(Deduplicated(sub.payloads(kReadingTopic)), lines);
  EXPECT_NE(cli.err().find("MQTT: lost the broker"), std::string::npos) << cli.err();
  EXPECT_NE(cli.err().find("again"), std::string::npos) << cli.err();
  EXPECT_NE(cli.err().find("published " + std::to_string(lines.size()) + ", queued 0, dropped 0"),
            std::string::npos)
      << cli.err();
  EXPECT_EQ(StatusState(sub.payloads(kStatusTopic).back()), "offline");
}

// A record line's time, local, to the second.
std::time_t StampTime(const std::string& stamp) {
  std::tm local{};
  std::sscanf(stamp.c_str(), "%d/%d/%d %d:%d:%d", &local.tm_year, &local.tm_mon, &local.tm_mday, &local.tm_hour,
              &local.tm_min, &local.tm_sec);
  local.tm_year -= 1900;
  local.tm_mon -= 1;
  local.tm_isdst = -1;
  return std::mktime(&local);
}

TEST_F(MqttOnSensor, KilledDuringAnOutageTheNextStartSendsAllButTheLastSecondFirstInOrder) {
  Broker broker;
  ASSERT_TRUE(broker.Start()) << broker.log();
  // A persistent session, made while the broker is there: it keeps what
  // comes after the broker's return.
  BrokerSubscriber sub(broker.port(), kPrefix, clientId());
  ASSERT_TRUE(sub.Start());
  broker.Stop();

  const std::string file = (dir / "outage.csv").string();
  Process cli(kCli, {"record", "--port", port, "--interval", "50", "--duration", "60", "--out", file, "--mqtt",
                     broker.url(kPrefix)});
  // Some seconds of lines, however fast the machine is today.
  const auto deadline = std::chrono::steady_clock::now() + 30s;
  while (ReadRecord(file).size() < 80 && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(100ms);
  cli.Signal(SIGKILL);
  const std::time_t killed = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
  EXPECT_EQ(cli.Wait(), 128 + SIGKILL);
  const std::vector<RecordLine> lines = ReadRecord(file);
  // A line of second S was written before S + 1: those of seconds up to
  // two before the kill are more than a second old.
  std::size_t old = 0;
  while (old < lines.size() && StampTime(lines[old].stamp) <= killed - 2) ++old;
  ASSERT_GE(old, 20u) << "a few seconds of lines: " << lines.size();

  ASSERT_TRUE(broker.Start()) << broker.log();
  // The killed run left its pty exclusive (TIOCEXCL outlives the process
  // while the simulator holds the other end): the next run reads another.
  sim::SimSettings settings;
  settings.fixedCount = 12345;
  sim::SimulatedSensor other(settings);
  ASSERT_TRUE(other.Start());
  Process next(kCli, {"read", "--port", other.portPath(), "--count", "3", "--mqtt", broker.url(kPrefix)});
  ASSERT_EQ(next.Wait(), 0) << next.err();
  EXPECT_NE(next.err().find("readings an earlier run did not publish go first"), std::string::npos) << next.err();
  ASSERT_TRUE(WaitForReadings(sub, old + 3, 10s)) << next.err();
  sub.WaitFor([] { return false; }, 300ms);
  const std::vector<Published> got = Deduplicated(sub.payloads(kReadingTopic));
  // The killed run's lines first, in order, from the first on, and no
  // fewer than those older than a second; then the new run's readings.
  ASSERT_GE(got.size(), old + 3);
  const std::size_t earlier = got.size() - 3;
  ASSERT_LE(earlier, lines.size());
  ExpectSameLines(std::vector<Published>(got.begin(), got.begin() + static_cast<std::ptrdiff_t>(earlier)),
                  std::vector<RecordLine>(lines.begin(), lines.begin() + static_cast<std::ptrdiff_t>(earlier)));
  for (std::size_t i = earlier; i < got.size(); ++i) EXPECT_EQ(got[i].asLine.value, "12.345000");
  EXPECT_NE(next.err().find("published " + std::to_string(got.size()) + ", queued 0, dropped 0"), std::string::npos)
      << next.err();
}

TEST_F(MqttOnSensor, ABrokerThatNeverAnswersIsItsOwnStatusAndTheSummaryCountsWhatItMissed) {
  // A port that takes connections and never says a word: the kernel
  // accepts them into the backlog, nobody reads them.
  const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t size = sizeof address;
  ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  ASSERT_EQ(::listen(listener, 8), 0);
  ASSERT_EQ(::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &size), 0);
  const std::string url = "mqtt://127.0.0.1:" + std::to_string(ntohs(address.sin_port)) + "/" + kPrefix;

  CliProcess cli({"read", "--port", port, "--count", "5", "--mqtt", url});
  const int status = cli.Wait();
  ::close(listener);
  EXPECT_EQ(status, 6) << cli.err();
  EXPECT_EQ(cli.out(), "12.345000\n12.345000\n12.345000\n12.345000\n12.345000\n");
  EXPECT_NE(cli.err().find("MQTT: 5 readings were not published (5 left in the queue, 0 dropped from a full queue): "
                           "the broker at " + url + " never accepted the connection (no answer)\n"),
            std::string::npos)
      << cli.err();
  EXPECT_NE(cli.err().find("published 0, queued 5, dropped 0\n"), std::string::npos) << cli.err();
}

TEST_F(MqttOnSensor, ATlsFailureSaysWhatWasWrong) {
  const SelfSigned forAddress = MakeSelfSigned("IP:127.0.0.1");
  const SelfSigned forName = MakeSelfSigned("DNS:broker.test");
  WriteFile(dir / "address.pem", forAddress.certificate);
  WriteFile(dir / "address.key", forAddress.key);
  WriteFile(dir / "name.pem", forName.certificate);
  WriteFile(dir / "name.key", forName.key);
  struct Case {
    const char* brokerCertificate;  // its key beside it, .key for .pem; nullptr: no broker at all
    const char* caFile;             // nullptr: the system's CAs
    int status;
    std::string says;
  };
  const Case cases[] = {
      {"address", "address.pem", 0, "published 3, queued 0, dropped 0\n"},
      {"address", nullptr, 6, "TLS: the broker's certificate is signed by an unknown CA (self-signed certificate)"},
      {"address", "name.pem", 6, "TLS: the broker's certificate is signed by an unknown CA (self-signed certificate)"},
      {"name", "name.pem", 6, "TLS: the broker's certificate is not for 127.0.0.1 (name mismatch)"},
      {"address", "address.key", 2, "the CA file " + (dir / "address.key").string() + " holds no certificate"},
      // Refused before TLS begins: said, not tried again and again at once.
      {nullptr, "address.pem", 6, "MQTT: cannot reach the broker at mqtts://127.0.0.1:"},
  };
  for (const Case& c : cases) {
    Broker::Options options;
    if (c.brokerCertificate) {
      const std::string name = dir / c.brokerCertificate;
      options.listener = "certfile " + name + ".pem\nkeyfile " + name + ".key\n";
    }
    // Without a certificate, the broker's port is free and nothing listens.
    Broker broker(options);
    if (c.brokerCertificate) {
      ASSERT_TRUE(broker.Start()) << broker.log();
    }
    const std::string url = "mqtts://127.0.0.1:" + std::to_string(broker.port()) + "/" + kPrefix;
    std::vector<std::string> args = {"read", "--port", port, "--count", "3", "--mqtt", url};
    if (c.caFile) {
      args.push_back("--mqtt-ca");
      args.push_back((dir / c.caFile).string());
    }
    CliProcess cli(args, dir.string());
    EXPECT_EQ(cli.Wait(), c.status) << c.says << "\n" << cli.err();
    EXPECT_NE(cli.err().find(c.says), std::string::npos) << cli.err();
  }
}

TEST_F(MqttOnSensor, AnExceptionInThePublishersThreadIsACleanStopWithItsOwnStatus) {
  // The broker is away, so the publisher has a message for the operator at
  // once: taking it throws, on the publisher's own thread. The run is
  // movra-cli's own session, in this process.
  Broker away;
  const std::string file = (dir / "thrown.csv").string();
  std::string error;
  const auto options = cli::ParseOptions(test::ShortSettle({"record", "--port", port, "--interval", "51", "--duration",
                                                             "30", "--out", file, "--mqtt", away.url(kPrefix)}),
                                         &error);
  ASSERT_TRUE(options) << error;
  cli::RunEvents events;
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  auto throwing = [](const std::string&) { throw std::runtime_error("a message's exception"); };
  const int status = cli::RunSession(*options, events, {.sink = nullptr, .publisherMessage = throwing});
  const std::string out = testing::internal::GetCapturedStdout();
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(status, 7) << err;
  EXPECT_NE(err.find("movra-cli: MQTT: the publisher's network thread failed: a message's exception; stopped\n"),
            std::string::npos)
      << err;
  EXPECT_EQ(out, file + "\n");
  // It stopped at once, perhaps before the first line: whatever is there is whole.
  const std::string content = Process::Slurp(file);
  EXPECT_TRUE(content.empty() || content.ends_with("\r\n")) << content;
}

TEST_F(MqttOnSensor, KilledTheLastWillSaysOffline) {
  Broker broker;
  ASSERT_TRUE(broker.Start()) << broker.log();
  BrokerSubscriber sub(broker.port(), kPrefix, clientId());
  ASSERT_TRUE(sub.Start());

  CliProcess cli({"record", "--port", port, "--interval", "100", "--duration", "30", "--out",
                     (dir / "killed.csv").string(), "--mqtt", broker.url(kPrefix)});
  ASSERT_TRUE(sub.WaitFor([&] { return StatusState(sub.lastLocked(kStatusTopic)) == "online"; }, 5s));
  cli.Signal(SIGKILL);
  EXPECT_EQ(cli.Wait(), 128 + SIGKILL);
  EXPECT_TRUE(sub.WaitFor([&] { return StatusState(sub.lastLocked(kStatusTopic)) == "offline"; }, 5s));

  // And it is retained: a newcomer is told at once.
  BrokerSubscriber late(broker.port(), kPrefix, clientId() + "-late");
  ASSERT_TRUE(late.Start());
  EXPECT_TRUE(late.WaitFor([&] { return StatusState(late.lastLocked(kStatusTopic)) == "offline"; }, 2s));
}

TEST_F(MqttOnSensor, ARefusedPasswordIsExitFiveAndTheRecordGoesOn) {
  Broker broker({.user = "gauge7", .password = "right horse", .listener = {}});
  ASSERT_TRUE(broker.Start()) << broker.log();
  std::size_t refusedLines = 0;

  {
    ScopedEnv user("MOVRA_MQTT_USER", "gauge7");
    ScopedEnv password("MOVRA_MQTT_PASSWORD", "wrong");
    const std::string file = (dir / "refused.csv").string();
    CliProcess cli({"record", "--port", port, "--interval", "100", "--duration", "1.5", "--out", file, "--mqtt",
                       broker.url(kPrefix)});
    EXPECT_EQ(cli.Wait(), 5) << cli.err();
    EXPECT_NE(cli.err().find("refused the connection: Connection Refused: not authorised"), std::string::npos)
        << cli.err();
    refusedLines = ReadRecord(file).size();
    EXPECT_GE(refusedLines, 12u) << "the record went on to its end";
    EXPECT_EQ(cli.out(), file + "\n");
    EXPECT_NE(cli.err().find("left in the queue are kept in"), std::string::npos) << cli.err();
  }

  // The right password from a file that only its owner may read.
  const std::string credentials = (dir / "broker.cred").string();
  std::ofstream(credentials) << "# the plant's broker\nuser=gauge7\npassword=right horse\n";
  ::chmod(credentials.c_str(), 0600);
  {
    CliProcess cli({"read", "--port", port, "--count", "3", "--mqtt", broker.url(kPrefix), "--mqtt-credentials",
                       credentials});
    ASSERT_EQ(cli.Wait(), 0) << cli.err();
    // The refused run's lines went first, from its journal.
    EXPECT_NE(cli.err().find("published " + std::to_string(refusedLines + 3) + ", queued 0, dropped 0"),
              std::string::npos)
        << cli.err();
  }
  ::chmod(credentials.c_str(), 0640);
  CliProcess open({"read", "--port", port, "--count", "3", "--mqtt", broker.url(kPrefix), "--mqtt-credentials",
                      credentials});
  EXPECT_EQ(open.Wait(), 2);
  EXPECT_NE(open.err().find("open to other users (mode 640); chmod 600 it"), std::string::npos) << open.err();
}

TEST(MqttCli, UsageErrorsSayWhatIsWrong) {
  const std::string credentials = (std::filesystem::temp_directory_path() /
                                   ("movra-cred-" + std::to_string(::getpid()))).string();
  std::ofstream(credentials) << "user=a\npassword=b\n";
  ::chmod(credentials.c_str(), 0600);
  struct Case {
    std::vector<std::string> args;
    const char* says;
  };
  const std::vector<Case> cases = {
      {{"--mqtt", "http://host/p"}, "--mqtt: unknown scheme 'http' (mqtt or mqtts)"},
      {{"--mqtt", "host/p"}, "must be mqtt://HOST[:PORT]/PREFIX"},
      {{"--mqtt", "mqtt://host"}, "needs a topic prefix"},
      {{"--mqtt", "mqtt:///p"}, "has no host"},
      {{"--mqtt", "mqtt://host:0/p"}, "port must be 1..65535"},
      {{"--mqtt", "mqtt://host:99999/p"}, "port must be 1..65535"},
      {{"--mqtt", "mqtt://host/a/#"}, "wildcards"},
      {{"--mqtt", "mqtt://me:secret@host/p"}, "takes no user name or password"},
      {{"--mqtt-ca", "ca.pem"}, "--mqtt-ca needs --mqtt URL"},
      {{"--mqtt", "mqtt://host/p", "--mqtt-ca", "ca.pem"}, "--mqtt-ca needs an mqtts:// URL"},
      {{"--mqtt", "mqtts://host/p", "--mqtt-ca", "/nonexistent/ca.pem"}, "cannot read the CA file"},
      {{"--mqtt", "mqtt://host/p", "--mqtt-credentials", "/nonexistent/cred"},
       "credentials file /nonexistent/cred: No such file or directory"},
      // The queue's bound is the outbox's own, tested there.
      {{"--mqtt", "mqtt://host/p", "--mqtt-queue-limit", "5"}, "unknown option '--mqtt-queue-limit'"},
      {{"--mqtt", "mqtt://host/p", "--mqtt-stats-every", "0"}, "--mqtt-stats-every: must be 1..1000000 readings"},
      {{"--mqtt-stats-every", "5"}, "--mqtt-stats-every needs --mqtt URL"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = {"record", "--port", "ttyNOSUCH8", "--duration", "1"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    CliProcess p(args);
    EXPECT_EQ(p.Wait(), 2) << c.says;
    EXPECT_NE(p.err().find(c.says), std::string::npos) << p.err();
  }
  {
    ScopedEnv password("MOVRA_MQTT_PASSWORD", "secret");
    CliProcess p({"read", "--port", "ttyNOSUCH8", "--mqtt", "mqtt://127.0.0.1/p"});
    EXPECT_EQ(p.Wait(), 2);
    EXPECT_NE(p.err().find("MOVRA_MQTT_PASSWORD is set but MOVRA_MQTT_USER is not"), std::string::npos) << p.err();
  }
  std::ofstream(credentials) << "user=a\npass=b\n";
  CliProcess p({"read", "--port", "ttyNOSUCH8", "--mqtt", "mqtt://127.0.0.1/p", "--mqtt-credentials", credentials});
  EXPECT_EQ(p.Wait(), 2);
  EXPECT_NE(p.err().find("line 2 is neither user=NAME nor password=SECRET"), std::string::npos) << p.err();
  std::remove(credentials.c_str());

  CliProcess help({"--help"});
  EXPECT_EQ(help.Wait(), 0);
  EXPECT_NE(help.out().find("--mqtt mqtt://HOST[:PORT]/PREFIX"), std::string::npos);
  EXPECT_EQ(help.out().find("queue-limit"), std::string::npos) << "a test's option, not the operator's";
}

TEST(MqttCli, OnlyRegularFilesAreReadForCredentialsAndCas) {
  // A FIFO would hold the open until someone writes to it: refused at once.
  const auto base = std::filesystem::temp_directory_path() / ("movra-files-" + std::to_string(::getpid()));
  std::filesystem::create_directories(base / "a-directory");
  const std::string fifo = (base / "a-fifo").string();
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const std::string directory = (base / "a-directory").string();
  const std::pair<std::vector<std::string>, std::string> cases[] = {
      {{"--mqtt", "mqtts://host/p", "--mqtt-ca", fifo}, "cannot read the CA file " + fifo + ": not a regular file"},
      {{"--mqtt", "mqtts://host/p", "--mqtt-ca", directory},
       "cannot read the CA file " + directory + ": not a regular file"},
      {{"--mqtt", "mqtt://host/p", "--mqtt-credentials", fifo}, "credentials file " + fifo + ": not a regular file"},
      {{"--mqtt", "mqtt://host/p", "--mqtt-credentials", directory},
       "credentials file " + directory + ": not a regular file"},
  };
  for (const auto& [more, says] : cases) {
    std::vector<std::string> args = {"read", "--port", "ttyNOSUCH8"};
    args.insert(args.end(), more.begin(), more.end());
    CliProcess p(args);
    EXPECT_EQ(p.Wait(), 2) << says;
    EXPECT_NE(p.err().find(says), std::string::npos) << p.err();
  }
  std::filesystem::remove_all(base);
}

TEST(MqttCli, APasswordInTheUrlIsNeverPrintedBack) {
  // However the password is written, and wherever the URL goes wrong.
  const std::vector<std::string> args[] = {
      {"--mqtt", "mqtt://gauge7:s3cr3t@broker/p"},
      {"--mqtt=mqtt://gauge7:s3cr3t@broker/p"},
      {"--mqtt", "mqtt://gauge7:s3/cr3t@broker/p"},
      {"--mqtt", "mqtt://gauge7:s3cr3t@[fd00::5/p"},
      {"--mqtt", "mqtp://gauge7:s3cr3t@broker/p"},
      {"--mqtt", "gauge7:s3c://r3t@broker/p"},
  };
  for (const auto& more : args) {
    std::vector<std::string> all = {"read", "--port", "ttyNOSUCH8"};
    all.insert(all.end(), more.begin(), more.end());
    CliProcess p(all);
    EXPECT_EQ(p.Wait(), 2) << more.back();
    const std::string err = p.err();
    EXPECT_EQ(err.find("s3"), std::string::npos) << err;
    EXPECT_EQ(err.find("r3t"), std::string::npos) << err;
    EXPECT_NE(err.find("MOVRA_MQTT_USER and MOVRA_MQTT_PASSWORD, or name a file with --mqtt-credentials"),
              std::string::npos)
        << err;
  }
}

}  // namespace
}  // namespace movra
