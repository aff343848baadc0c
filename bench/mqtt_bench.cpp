// SPDX-License-Identifier: GPL-3.0-or-later
// What publishing to MQTT costs, in one run against a broker of its own:
// 1. movra-cli read with and without --mqtt on the same simulated sensor
//    (its own process), in turn, some pairs of runs: CPU per reading in the
//    steady state, thread by thread and for the whole process, the whole
//    run's as well, and how late the messages reach a subscriber;
// 2. where the publisher's CPU goes: its thread in this process, fed 20
//    record lines a second while gathering 0.5 s and 2 s, gives the cost
//    of a wake-up apart from the cost of a message; and what a wake-up
//    costs this machine;
// 3. how long a 5 000-message backlog takes to drain once the broker is
//    back, against a plain libmosquitto client sending as fast as the
//    broker acknowledges;
// 4. what the outbox alone costs a reading (its queue, ids and
//    acknowledgements, without a library or a thread);
// 5. what the journal adds: the publisher fed 20 record lines a second
//    with and without it;
// 6. an outage: the publisher fed 20 record lines a second, the broker
//    away for 20 s; when the connection is back after the broker's return,
//    whether every reading arrived, in order, and how late.
#include <arpa/inet.h>
#include <mosquitto.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "broker.h"
#include "broker_subscriber.h"
#include "cpu_time.h"
#include "mqtt_publisher.h"
#include "sim_process.h"

namespace {

using namespace std::chrono_literals;
using SteadyClock = std::chrono::steady_clock;
using movra::WallClock;

// What a thread has used so far, from /proc.
struct ThreadCounts {
  double cpuS = 0;              // on CPU, from the scheduler's nanosecond count
  std::uint64_t wakeups = 0;    // voluntary context switches: every sleep ends in one
  std::uint64_t reads = 0;      // read-like system calls (read, recv, ...)
  std::uint64_t writes = 0;     // write-like system calls (write, send, ...)

  ThreadCounts& operator+=(const ThreadCounts& o) {
    cpuS += o.cpuS;
    wakeups += o.wakeups;
    reads += o.reads;
    writes += o.writes;
    return *this;
  }
  ThreadCounts operator-(const ThreadCounts& o) const {
    return {cpuS - o.cpuS, wakeups - o.wakeups, reads - o.reads, writes - o.writes};
  }
};

std::uint64_t Field(const std::filesystem::path& file, const std::string& name) {
  std::ifstream in(file);
  std::string key;
  std::uint64_t value = 0;
  while (in >> key) {
    if (key == name) {
      in >> value;
      return value;
    }
  }
  return 0;
}

// The threads of a process by role: "main", "publisher" (its threads are
// named mqtt-...), and the rest ("engine workers" in movra-cli, whose
// workers are unnamed).
// Threads that have ended are not counted.
using ThreadTable = std::map<std::string, ThreadCounts>;
ThreadTable SampleThreads(pid_t pid) {
  ThreadTable table;
  const std::filesystem::path tasks = "/proc/" + std::to_string(pid) + "/task";
  std::error_code ignored;
  for (const auto& task : std::filesystem::directory_iterator(tasks, ignored)) {
    std::ifstream comm(task.path() / "comm");
    std::string name;
    std::getline(comm, name);
    const bool main = task.path().filename() == std::to_string(pid);
    const std::string role = main ? "main" : name.starts_with("mqtt-") ? "publisher" : "engine workers";
    ThreadCounts counts;
    unsigned long long ns = 0;
    std::ifstream(task.path() / "schedstat") >> ns;
    counts.cpuS = static_cast<double>(ns) / 1e9;
    counts.wakeups = Field(task.path() / "status", "voluntary_ctxt_switches:");
    counts.reads = Field(task.path() / "io", "syscr:");
    counts.writes = Field(task.path() / "io", "syscw:");
    table[role] += counts;
  }
  return table;
}

// A reading message's own time ("time":"2026-12-22T14:03:07.250+08:00"),
// in milliseconds since 1970; false when the payload has none.
bool MessageTimeMs(const std::string& payload, long long* ms) {
  const auto at = payload.find("\"time\":\"");
  int y, mo, d, h, mi, s, milli, oh, om;
  char sign;
  if (at == std::string::npos ||
      std::sscanf(payload.c_str() + at + 8, "%d-%d-%dT%d:%d:%d.%d%c%d:%d", &y, &mo, &d, &h, &mi, &s, &milli, &sign,
                  &oh, &om) != 10)
    return false;
  const long long offset = (sign == '-' ? -1 : 1) * (oh * 60LL + om) * 60;
  const std::chrono::sys_days day{std::chrono::year(y) / mo / d};
  const long long local = day.time_since_epoch().count() * 86400LL + h * 3600LL + mi * 60LL + s;
  *ms = (local - offset) * 1000 + milli;
  return true;
}

// Counts the messages on a topic and how late each came after its own time.
class Counter {
 public:
  Counter(int port, const std::string& topic) : m_topic(topic) {
    m_client = mosquitto_new(nullptr, true, this);
    mosquitto_connect_callback_set(m_client, [](mosquitto* c, void* self, int) {
      mosquitto_subscribe(c, nullptr, static_cast<Counter*>(self)->m_topic.c_str(), 0);
    });
    mosquitto_message_callback_set(m_client, [](mosquitto*, void* self, const mosquitto_message* m) {
      static_cast<Counter*>(self)->Take(std::string(static_cast<const char*>(m->payload), m->payloadlen));
    });
    mosquitto_connect(m_client, "127.0.0.1", port, 10);
    mosquitto_loop_start(m_client);
  }
  ~Counter() {
    mosquitto_disconnect(m_client);
    mosquitto_loop_stop(m_client, false);
    mosquitto_destroy(m_client);
  }
  std::uint64_t count() const {
    std::lock_guard lock(m_mutex);
    return m_count;
  }
  // Lateness in ms: the mean and the largest.
  std::pair<double, double> lateness() const {
    std::lock_guard lock(m_mutex);
    return {m_count ? m_lateSum / static_cast<double>(m_count) : 0.0, m_lateMax};
  }

 private:
  void Take(const std::string& payload) {
    const long long now = std::chrono::duration_cast<std::chrono::milliseconds>(
                              WallClock::now().time_since_epoch()).count();
    long long sent = 0;
    std::lock_guard lock(m_mutex);
    ++m_count;
    if (MessageTimeMs(payload, &sent)) {
      const double late = static_cast<double>(now - sent);
      m_lateSum += late;
      m_lateMax = std::max(m_lateMax, late);
    }
  }

  std::string m_topic;
  mosquitto* m_client;
  mutable std::mutex m_mutex;
  std::uint64_t m_count = 0;
  double m_lateSum = 0, m_lateMax = 0;
};

struct CliRun {
  int status = 0;
  double seconds = 0;
  double wholeCpuS = 0;     // user + system, all threads, start and end included
  ThreadTable steady;       // from a fifth of the readings to four fifths
  std::uint64_t steadyReadings = 0;
};

// Runs movra-cli read --count n, counting the readings it prints. Its output
// is read every 50 ms, so that no write of its wakes this process.
CliRun RunCli(const std::vector<std::string>& args, int n) {
  CliRun run;
  int out[2];
  if (::pipe(out) != 0) return run;
  const auto start = SteadyClock::now();
  const pid_t pid = ::fork();
  if (pid == 0) {
    const int null = ::open("/dev/null", O_WRONLY);
    ::dup2(out[1], STDOUT_FILENO);
    ::dup2(null, STDERR_FILENO);
    ::close(out[0]);
    std::vector<char*> argv{const_cast<char*>(MOVRA_CLI_PATH)};
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    ::execv(MOVRA_CLI_PATH, argv.data());
    ::_exit(127);
  }
  ::close(out[1]);
  ::fcntl(out[0], F_SETFL, O_NONBLOCK);
  const int from = n / 5, to = 4 * n / 5;
  int lines = 0, linesAtFrom = 0;
  ThreadTable first;
  bool ended = false;
  while (!ended) {
    std::this_thread::sleep_for(50ms);
    char buffer[4096];
    for (;;) {
      const ssize_t got = ::read(out[0], buffer, sizeof buffer);
      if (got == 0) ended = true;
      if (got <= 0) break;
      for (ssize_t i = 0; i < got; ++i) lines += buffer[i] == '\n';
    }
    if (lines >= from && first.empty()) {
      first = SampleThreads(pid);
      linesAtFrom = lines;
    } else if (lines >= to && run.steady.empty() && !first.empty()) {
      for (const auto& [role, counts] : SampleThreads(pid)) run.steady[role] = counts - first[role];
      run.steadyReadings = static_cast<std::uint64_t>(lines - linesAtFrom);
    }
  }
  ::close(out[0]);
  int raw = 0;
  rusage usage{};
  ::wait4(pid, &raw, 0, &usage);
  run.seconds = std::chrono::duration<double>(SteadyClock::now() - start).count();
  run.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : 128;
  run.wholeCpuS = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                  static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
  return run;
}

double PerReadingUs(const CliRun& run, const std::string& role) {
  const auto it = run.steady.find(role);
  return it == run.steady.end() || !run.steadyReadings ? 0.0
                                                        : it->second.cpuS / static_cast<double>(run.steadyReadings) * 1e6;
}

double WholeSteadyUs(const CliRun& run) {
  double cpu = 0;
  for (const auto& [role, counts] : run.steady) cpu += counts.cpuS;
  return run.steadyReadings ? cpu / static_cast<double>(run.steadyReadings) * 1e6 : 0.0;
}

// Where this run's journals go: a folder of its own, removed at the end.
std::string g_journals;

movra::publish::MqttPublisher* StartPublisher(const movra::test::Broker& broker, const std::string& prefix,
                                              std::chrono::milliseconds gather, std::unique_ptr<movra::publish::MqttPublisher>* holder,
                                              bool journal = true, bool quickRetry = true) {
  movra::publish::PublisherSettings settings;
  std::string error;
  settings.broker = *movra::publish::ParseBrokerUrl(broker.url(prefix), &error);
  settings.feed = movra::publish::PublishFeed::RecordLines;
  settings.gather = gather;
  settings.journalFolder = journal ? g_journals : std::string();
  // Reconnect at once, so that a drain is timed, not the backoff.
  if (quickRetry) settings.retry.afterLost = settings.retry.unreachableEvery = 20ms;
  *holder = std::make_unique<movra::publish::MqttPublisher>(settings);
  if (!(*holder)->Start(&error)) {
    std::fprintf(stderr, "mqtt_bench: %s\n", error.c_str());
    return nullptr;
  }
  return holder->get();
}

struct FeedFigures {
  double cpuPerSecondUs = 0;
  double wakeupsPerSecond = 0;
  double readsPerMessage = 0, writesPerMessage = 0;
};

// The publisher in this process, fed `rate` record lines a second
// for `seconds` after a second to settle.
FeedFigures MeasureFeed(const movra::test::Broker& broker, std::chrono::milliseconds gather, int rate, int seconds,
                        bool journal = true) {
  std::unique_ptr<movra::publish::MqttPublisher> holder;
  movra::publish::MqttPublisher* publisher = StartPublisher(broker, "bench/feed", gather, &holder, journal);
  FeedFigures figures;
  if (!publisher) return figures;
  const auto every = std::chrono::microseconds(1000000 / rate);
  auto next = SteadyClock::now();
  auto feed = [&](int count) {
    for (int i = 0; i < count; ++i) {
      std::this_thread::sleep_until(next += every);
      publisher->OnRecordLine({WallClock::now(), 12.345, true});
    }
  };
  feed(rate);
  const ThreadCounts before = SampleThreads(::getpid())["publisher"];
  feed(rate * seconds);
  const ThreadCounts used = SampleThreads(::getpid())["publisher"] - before;
  publisher->Finish();
  const double messages = static_cast<double>(rate) * seconds;
  figures.cpuPerSecondUs = used.cpuS / seconds * 1e6;
  figures.wakeupsPerSecond = static_cast<double>(used.wakeups) / seconds;
  figures.readsPerMessage = static_cast<double>(used.reads) / messages;
  figures.writesPerMessage = static_cast<double>(used.writes) / messages;
  return figures;
}

// What a wake-up costs this machine, in CPU of the thread that pays it:
// a thread waking from 0.5 s asleep in poll, and a 94-byte loopback TCP
// write (a PUBLISH) that wakes a reader asleep in another process; the
// latter is what a batch's first write costs when it wakes the broker.
struct WakeCosts {
  double sleepUs = 0;
  double tcpWriteUs = 0;
};
double ThreadCpuSeconds() {
  timespec t{};
  ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

WakeCosts MeasureWakeCosts() {
  constexpr int kRounds = 8;
  WakeCosts costs;
  const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t size = sizeof address;
  if (::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &size) != 0 || ::listen(listener, 1) != 0) {
    ::close(listener);
    return costs;
  }
  const pid_t reader = ::fork();
  if (reader == 0) {
    const int peer = ::accept(listener, nullptr, nullptr);
    char buffer[4096];
    while (::read(peer, buffer, sizeof buffer) > 0) {
    }
    ::_exit(0);
  }
  ::close(listener);
  const int writer = ::socket(AF_INET, SOCK_STREAM, 0);
  ::connect(writer, reinterpret_cast<sockaddr*>(&address), sizeof address);
  const char message[94] = {};
  for (int i = 0; i < kRounds; ++i) {
    const double asleep = ThreadCpuSeconds();
    ::poll(nullptr, 0, 500);
    const double awake = ThreadCpuSeconds();
    if (::write(writer, message, sizeof message) < 0) break;
    const double written = ThreadCpuSeconds();
    costs.sleepUs += (awake - asleep) / kRounds * 1e6;
    costs.tcpWriteUs += (written - awake) / kRounds * 1e6;
  }
  ::close(writer);
  ::waitpid(reader, nullptr, 0);
  return costs;
}

// The outbox alone, on this thread: n readings in, handed over in batches
// of 10 as the network thread does at 20 a second, each acknowledged. CPU
// per reading, in ns.
double OutboxNsPerReading(int n) {
  using movra::publish::Outbox;
  Outbox box({"bench/outbox/reading", movra::publish::kQueueLimit, UINT64_MAX, std::chrono::milliseconds(0)});
  box.Connected();
  movra::publish::Sending sending;
  const auto time = WallClock::now();
  int id = 0;
  const double start = ThreadCpuSeconds();
  for (int i = 0; i < n; i += 10) {
    for (int k = 0; k < 10; ++k) box.Add({time, 12.345});
    const auto now = SteadyClock::now();
    box.Take(now, sending);
    const int first = id + 1;
    for (std::size_t k = 0; k < sending.readings.size(); ++k) sending.readingIds.push_back(++id);
    box.Handed(sending, now);
    for (int k = first; k <= id; ++k) box.Acknowledged(k, now);
    box.Plan(now, false);
  }
  const double used = ThreadCpuSeconds() - start;
  return box.counts().published == static_cast<std::uint64_t>(n) ? used / n * 1e9 : -1;
}

struct OutageFigures {
  int readings = 0, duringOutage = 0;
  std::size_t delivered = 0, duplicates = 0;  // distinct readings at the subscriber; those that came twice
  bool inOrder = false;
  double resumeMs = 0;      // from the broker taking connections to the publisher connected
  double drainedMs = 0;     // from then to the arrival of the last reading queued during the outage
  double lateMeanMs = 0, lateMaxMs = 0;  // readings made after the return: from their making to their arrival
};

// The publisher fed `rate` record lines a second, on its own schedule of
// retries (not the quick one), the broker stopped after `before` for
// `outage`, then `after` more of feeding.
OutageFigures MeasureOutage(movra::test::Broker& broker, int rate, std::chrono::seconds before,
                            std::chrono::seconds outage, std::chrono::seconds after) {
  OutageFigures figures;
  const std::string prefix = "bench/outage";
  movra::test::BrokerSubscriber subscriber(broker.port(), prefix, "movra-bench-outage-" + std::to_string(::getpid()));
  if (!subscriber.Start()) return figures;
  std::unique_ptr<movra::publish::MqttPublisher> holder;
  movra::publish::MqttPublisher* publisher = StartPublisher(broker, prefix, 500ms, &holder, true, false);
  if (!publisher) return figures;
  // Reading i's own time is first + 50 ms * i, so that its message says
  // which it is; when it was made is kept here.
  const auto first = WallClock::now();
  std::vector<SteadyClock::time_point> made;
  const auto every = std::chrono::microseconds(1000000 / rate);
  auto next = SteadyClock::now();
  auto feed = [&](SteadyClock::time_point until) {
    while (SteadyClock::now() < until) {
      std::this_thread::sleep_until(next += every);
      made.push_back(SteadyClock::now());
      publisher->OnRecordLine({first + std::chrono::milliseconds(50 * (made.size() - 1)), 12.345, true});
    }
  };
  feed(SteadyClock::now() + before);
  broker.Stop();
  const std::size_t outageFrom = made.size();
  feed(SteadyClock::now() + outage);
  const std::size_t outageTo = made.size();
  figures.duringOutage = static_cast<int>(outageTo - outageFrom);
  if (!broker.Start()) return figures;
  const auto back = SteadyClock::now();
  // The feeding goes on meanwhile, as the engine's would.
  std::thread watch([&] {
    while (!publisher->stats().connected && SteadyClock::now() - back < 60s) std::this_thread::sleep_for(1ms);
    figures.resumeMs = std::chrono::duration<double, std::milli>(SteadyClock::now() - back).count();
  });
  feed(SteadyClock::now() + after);
  watch.join();
  publisher->Finish();
  figures.readings = static_cast<int>(made.size());
  subscriber.WaitFor([&] { return subscriber.countLocked(prefix + "/reading") >= made.size(); }, 10s);

  std::vector<bool> seen(made.size(), false);
  std::size_t lastIndex = 0, lateCount = 0;
  bool ordered = true, any = false;
  SteadyClock::time_point outageDrained{};
  for (const auto& m : subscriber.messages()) {
    long long ms = 0;
    if (m.topic != prefix + "/reading" || !MessageTimeMs(m.payload, &ms)) continue;
    const long long firstMs =
        std::chrono::duration_cast<std::chrono::milliseconds>(first.time_since_epoch()).count();
    const std::size_t i = static_cast<std::size_t>((ms - firstMs) / 50);
    if (i >= made.size()) continue;
    if (seen[i]) {
      ++figures.duplicates;
      continue;
    }
    if (any && i < lastIndex) ordered = false;
    seen[i] = true;
    any = true;
    lastIndex = i;
    ++figures.delivered;
    if (i >= outageFrom && i < outageTo) outageDrained = std::max(outageDrained, m.arrived);
    if (i >= outageTo) {
      const double late = std::chrono::duration<double, std::milli>(m.arrived - made[i]).count();
      figures.lateMeanMs += late;
      figures.lateMaxMs = std::max(figures.lateMaxMs, late);
      ++lateCount;
    }
  }
  figures.inOrder = ordered;
  if (lateCount) figures.lateMeanMs /= static_cast<double>(lateCount);
  figures.drainedMs = std::chrono::duration<double, std::milli>(outageDrained - back).count() - figures.resumeMs;
  return figures;
}

// A plain client: n QoS 1 messages of the given size, at most `window`
// unacknowledged, on libmosquitto's own thread. Seconds until the last PUBACK.
double PlainClientSeconds(int port, int n, std::size_t size, int window, double* cpuSeconds) {
  struct State {
    std::mutex mutex;
    std::condition_variable changed;
    int acked = 0;
    bool connected = false;
  } state;
  mosquitto* client = mosquitto_new(nullptr, true, &state);
  mosquitto_int_option(client, MOSQ_OPT_SEND_MAXIMUM, window);
  mosquitto_connect_callback_set(client, [](mosquitto*, void* s, int) {
    auto* st = static_cast<State*>(s);
    std::lock_guard lock(st->mutex);
    st->connected = true;
    st->changed.notify_all();
  });
  mosquitto_publish_callback_set(client, [](mosquitto*, void* s, int) {
    auto* st = static_cast<State*>(s);
    std::lock_guard lock(st->mutex);
    ++st->acked;
    st->changed.notify_all();
  });
  mosquitto_connect(client, "127.0.0.1", port, 10);
  mosquitto_loop_start(client);
  {
    std::unique_lock lock(state.mutex);
    state.changed.wait_for(lock, 5s, [&] { return state.connected; });
  }
  const std::string payload(size, 'x');
  const double cpuBefore = CpuSeconds();
  const auto start = SteadyClock::now();
  for (int i = 0; i < n; ++i) {
    // The library queues beyond its window itself; wait only so as not to
    // hold all n at once, as the publisher does not.
    std::unique_lock lock(state.mutex);
    state.changed.wait(lock, [&] { return i - state.acked < window; });
    lock.unlock();
    mosquitto_publish(client, nullptr, "bench/plain", static_cast<int>(payload.size()), payload.data(), 1, false);
  }
  {
    std::unique_lock lock(state.mutex);
    state.changed.wait_for(lock, 60s, [&] { return state.acked >= n; });
  }
  const double seconds = std::chrono::duration<double>(SteadyClock::now() - start).count();
  *cpuSeconds = CpuSeconds() - cpuBefore;
  mosquitto_disconnect(client);
  mosquitto_loop_stop(client, false);
  mosquitto_destroy(client);
  return seconds;
}

}  // namespace

int main(int argc, char** argv) {
  const int readings = argc > 1 ? std::atoi(argv[1]) : 400;
  const int pairs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 3;
  constexpr int kBacklog = 5000;

  mosquitto_lib_init();
  // This run's journals (movra-cli's as well) in a folder of their own.
  char journals[] = "/tmp/movra-bench-XXXXXX";
  if (!::mkdtemp(journals)) return 1;
  g_journals = journals;
  ::setenv("XDG_DATA_HOME", journals, 1);
  struct Remove {
    ~Remove() { std::filesystem::remove_all(g_journals); }
  } remove;
  movra::test::Broker broker;
  if (!broker.Start()) {
    std::fputs("mqtt_bench: the broker did not start\n", stderr);
    return 1;
  }
  SimProcess sim("--fixed 12345");
  if (sim.port().empty()) {
    std::fputs("mqtt_bench: movra-sim did not start\n", stderr);
    return 1;
  }

  // 1. CPU per reading added by publishing. The engine's own threads cost
  // some 150 us a reading, and that varies by a tenth from run to run with
  // what else the machine does: runs without and with --mqtt alternate,
  // and each figure is the median over the pairs.
  const std::vector<std::string> read = {"read", "--port", sim.port(), "--count", std::to_string(readings)};
  std::vector<std::string> published = read;
  published.insert(published.end(), {"--mqtt", broker.url("bench/cli")});
  Counter counter(broker.port(), "bench/cli/reading");
  const char* const kRoles[] = {"main", "engine workers", "publisher"};
  std::map<std::string, std::vector<double>> without, with, added;  // by row, one value a pair
  double seconds[2] = {0, 0};
  ThreadCounts net;
  std::uint64_t netReadings = 0;
  for (int pair = 0; pair < pairs; ++pair) {
    const CliRun plain = RunCli(read, readings);
    const CliRun mqtt = RunCli(published, readings);
    if (plain.status != 0 || mqtt.status != 0) {
      std::fprintf(stderr, "mqtt_bench: movra-cli ended with %d and %d\n", plain.status, mqtt.status);
      return 1;
    }
    seconds[0] += plain.seconds / pairs;
    seconds[1] += mqtt.seconds / pairs;
    auto row = [&](const std::string& name, double a, double b) {
      without[name].push_back(a);
      with[name].push_back(b);
      added[name].push_back(b - a);
    };
    for (const char* role : kRoles) row(role, PerReadingUs(plain, role), PerReadingUs(mqtt, role));
    row("whole process", WholeSteadyUs(plain), WholeSteadyUs(mqtt));
    row("whole run", plain.wholeCpuS / readings * 1e6, mqtt.wholeCpuS / readings * 1e6);
    if (mqtt.steady.count("publisher")) net += mqtt.steady.at("publisher");
    netReadings += mqtt.steadyReadings;
  }
  auto median = [](std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0.0 : v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
  };
  auto print = [&](const std::string& name, const char* note) {
    const auto [low, high] = std::minmax_element(added[name].begin(), added[name].end());
    std::printf("  %-18s %7.1f %7.1f %7.1f   (%.1f to %.1f)%s\n", name.c_str(), median(without[name]),
                median(with[name]), median(added[name]), *low, *high, note);
  };
  std::printf("movra-cli read --count %d on one simulated sensor, without --mqtt and with in turn, %d of each: "
              "%.1f s and %.1f s a run\n",
              readings, pairs, seconds[0], seconds[1]);
  std::printf("CPU per reading, us; medians  without    with   added   (added, lowest to highest)\n");
  std::printf("steady state, the middle three fifths of the readings:\n");
  for (const char* role : kRoles) print(role, std::string(role) == "publisher" ? "  goal: under 20" : "");
  print("whole process", "");
  std::printf("the whole run, start and end included:\n");
  print("whole run", "");
  const double perReading = static_cast<double>(std::max<std::uint64_t>(1, netReadings));
  std::printf("the publisher per reading: %.2f wake-ups, %.2f read and %.2f write system calls\n",
              static_cast<double>(net.wakeups) / perReading, static_cast<double>(net.reads) / perReading,
              static_cast<double>(net.writes) / perReading);
  std::this_thread::sleep_for(500ms);  // the subscriber's last deliveries
  const auto [meanLate, maxLate] = counter.lateness();
  std::printf("at a subscriber: %llu messages, %.0f ms after their own time on average, %.0f ms at most\n",
              static_cast<unsigned long long>(counter.count()), meanLate, maxLate);

  // 2. Where the publisher's CPU goes: the same messages in batches of a
  // different size give the cost of a batch apart from that of a message.
  constexpr int kRate = 20, kSeconds = 10;
  // Without the journal: gathering 2 s, every reading would wait past its
  // second and be written, which is no cost of a batch.
  const FeedFigures half = MeasureFeed(broker, 500ms, kRate, kSeconds, false);
  const FeedFigures two = MeasureFeed(broker, 2000ms, kRate, kSeconds, false);
  const double batchUs = (half.cpuPerSecondUs - two.cpuPerSecondUs) /
                         std::max(0.1, half.wakeupsPerSecond - two.wakeupsPerSecond);
  const double messageUs = (half.cpuPerSecondUs - half.wakeupsPerSecond * batchUs) / kRate;
  std::printf("the publisher in this process without its journal, %d record lines a second, gathering 0.5 s and "
              "2 s:\n",
              kRate);
  std::printf("  %.0f and %.0f us of CPU a second, %.1f and %.1f wake-ups a second\n", half.cpuPerSecondUs,
              two.cpuPerSecondUs, half.wakeupsPerSecond, two.wakeupsPerSecond);
  std::printf("  a wake-up of the publisher costs %.0f us (with the batch's first write, which wakes the broker);\n",
              batchUs);
  std::printf("  a message %.1f us: %.1f read and %.1f write system calls (libmosquitto reads a PUBACK in 3)\n",
              messageUs, half.readsPerMessage, half.writesPerMessage);
  std::printf("  so per reading at 0.5 s: %.1f us, at 2 s: %.1f us\n", half.cpuPerSecondUs / kRate,
              two.cpuPerSecondUs / kRate);
  const WakeCosts wake = MeasureWakeCosts();
  std::printf("this machine: a thread waking from 0.5 s asleep costs it %.0f us; a loopback TCP write that wakes "
              "a sleeping reader %.0f us\n",
              wake.sleepUs, wake.tcpWriteUs);

  // 3. A backlog of 5 000 record lines queued while the broker is away.
  broker.Stop();
  std::unique_ptr<movra::publish::MqttPublisher> holder;
  movra::publish::MqttPublisher* publisher = StartPublisher(broker, "bench/backlog", 500ms, &holder);
  if (!publisher) return 1;
  const auto first = WallClock::now();
  for (int i = 0; i < kBacklog; ++i) publisher->OnRecordLine({first + std::chrono::milliseconds(50 * i), 12.345, true});
  std::this_thread::sleep_for(200ms);

  if (!broker.Start()) return 1;
  const auto back = SteadyClock::now();
  // Sampled every millisecond: the figure is to that resolution.
  while (!publisher->stats().connected && SteadyClock::now() - back < 10s) std::this_thread::sleep_for(1ms);
  const auto connected = SteadyClock::now();
  const ThreadCounts before = SampleThreads(::getpid())["publisher"];
  while (publisher->stats().published < kBacklog && SteadyClock::now() - connected < 60s)
    std::this_thread::sleep_for(1ms);
  const auto drained = SteadyClock::now();
  const ThreadCounts drain = SampleThreads(::getpid())["publisher"] - before;
  publisher->Finish();
  const auto stats = publisher->stats();
  const double drainS = std::chrono::duration<double>(drained - connected).count();
  std::printf("backlog of %d: connected %.0f ms after the broker took connections; drained in %.0f ms "
              "(%.0f messages/s, the publisher %.1f us of CPU per message); published %llu, dropped %llu\n",
              kBacklog, std::chrono::duration<double>(connected - back).count() * 1e3, drainS * 1e3,
              kBacklog / drainS, drain.cpuS / kBacklog * 1e6, static_cast<unsigned long long>(stats.published),
              static_cast<unsigned long long>(stats.dropped));

  // 4. The outbox's part of a reading's cost.
  std::printf("the outbox alone, 1 000 000 readings in batches of 10: %.0f ns of CPU per reading\n",
              OutboxNsPerReading(1000000));

  // 5. What the journal adds to the publisher (its own thread among the
  // publisher's), 20 record lines a second, gathering 0.5 s.
  const FeedFigures journaled = MeasureFeed(broker, 500ms, kRate, kSeconds, true);
  const FeedFigures memoryOnly = MeasureFeed(broker, 500ms, kRate, kSeconds, false);
  std::printf("the publisher with the journal and without, %d record lines a second: %.1f and %.1f us of CPU per "
              "reading (%.1f and %.1f wake-ups a second)\n",
              kRate, journaled.cpuPerSecondUs / kRate, memoryOnly.cpuPerSecondUs / kRate, journaled.wakeupsPerSecond,
              memoryOnly.wakeupsPerSecond);

  // 6. An outage of 20 s.
  const OutageFigures outage = MeasureOutage(broker, kRate, 3s, 20s, 5s);
  std::printf("an outage of 20 s at %d readings a second: %d readings, %d during the outage; %zu delivered, %s, "
              "%zu twice\n",
              kRate, outage.readings, outage.duringOutage, outage.delivered, outage.inOrder ? "in order" : "OUT OF ORDER",
              outage.duplicates);
  std::printf("  connected %.0f ms after the broker took connections (goal: under 2000); the outage's readings "
              "there %.0f ms after that;\n  the readings made after the return %.0f ms late on average, %.0f ms "
              "at most\n",
              outage.resumeMs, outage.drainedMs, outage.lateMeanMs, outage.lateMaxMs);

  const std::size_t size = movra::publish::ReadingPayload(first, 12.345).size();
  double clientCpu = 0;
  const double plainS =
      PlainClientSeconds(broker.port(), kBacklog, size, static_cast<int>(movra::publish::kInFlightLimit), &clientCpu);
  std::printf("broker speed: a plain libmosquitto client sends %d such messages (%zu bytes, %zu in flight) in "
              "%.0f ms (%.0f messages/s, CPU %.1f us per message)\n",
              kBacklog, size, movra::publish::kInFlightLimit, plainS * 1e3, kBacklog / plainS,
              clientCpu / kBacklog * 1e6);
  return 0;
}
