// SPDX-License-Identifier: GPL-3.0-or-later
// What publishing to MQTT costs: movra-cli read with and without --mqtt on
// the same simulated sensor (its own process), CPU per reading; and how long
// a 5 000-message backlog takes to drain once the broker is back, against a
// plain libmosquitto client sending as fast as the broker acknowledges.
#include <mosquitto.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "broker.h"
#include "cpu_time.h"
#include "mqtt_publisher.h"
#include "sim_process.h"

namespace {

using namespace std::chrono_literals;
using SteadyClock = std::chrono::steady_clock;

// CPU seconds of the publisher's threads ("mqtt-network", "mqtt-feeder")
// in a running process, from the scheduler's nanosecond count.
double PublisherThreadsCpu(pid_t pid) {
  double seconds = 0;
  const std::string tasks = "/proc/" + std::to_string(pid) + "/task";
  std::error_code ignored;
  for (const auto& task : std::filesystem::directory_iterator(tasks, ignored)) {
    std::ifstream comm(task.path() / "comm");
    std::string name;
    std::getline(comm, name);
    if (!name.starts_with("mqtt-")) continue;
    std::ifstream schedstat(task.path() / "schedstat");
    unsigned long long ns = 0;
    schedstat >> ns;
    seconds += static_cast<double>(ns) / 1e9;
  }
  return seconds;
}

// Counts the messages on a topic.
class Counter {
 public:
  Counter(int port, const std::string& topic) : m_topic(topic) {
    m_client = mosquitto_new(nullptr, true, this);
    mosquitto_connect_callback_set(m_client, [](mosquitto* c, void* self, int) {
      mosquitto_subscribe(c, nullptr, static_cast<Counter*>(self)->m_topic.c_str(), 0);
    });
    mosquitto_message_callback_set(m_client, [](mosquitto*, void* self, const mosquitto_message*) {
      ++static_cast<Counter*>(self)->m_count;
    });
    mosquitto_connect(m_client, "127.0.0.1", port, 10);
    mosquitto_loop_start(m_client);
  }
  ~Counter() {
    mosquitto_disconnect(m_client);
    mosquitto_loop_stop(m_client, false);
    mosquitto_destroy(m_client);
  }
  std::uint64_t count() const { return m_count; }

 private:
  std::string m_topic;
  mosquitto* m_client;
  std::atomic<std::uint64_t> m_count{0};
};

struct Sample {
  double threadsCpu = 0;
  std::uint64_t messages = 0;
};

// movra-cli's CPU seconds (user + system, all its threads) for one run;
// during it, at the two given times, samples of its publisher's threads.
double CliCpuSeconds(const std::vector<std::string>& args, int* status, const Counter* counter = nullptr,
                     std::chrono::milliseconds from = {}, std::chrono::milliseconds to = {}, Sample* first = nullptr,
                     Sample* last = nullptr) {
  const auto start = SteadyClock::now();
  const pid_t pid = ::fork();
  if (pid == 0) {
    const int null = ::open("/dev/null", O_WRONLY);
    ::dup2(null, STDOUT_FILENO);
    ::dup2(null, STDERR_FILENO);
    std::vector<char*> argv{const_cast<char*>(MOVRA_CLI_PATH)};
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    ::execv(MOVRA_CLI_PATH, argv.data());
    ::_exit(127);
  }
  if (counter) {
    std::this_thread::sleep_until(start + from);
    *first = {PublisherThreadsCpu(pid), counter->count()};
    std::this_thread::sleep_until(start + to);
    *last = {PublisherThreadsCpu(pid), counter->count()};
  }
  int raw = 0;
  rusage usage{};
  ::wait4(pid, &raw, 0, &usage);
  *status = WIFEXITED(raw) ? WEXITSTATUS(raw) : 128;
  return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
         static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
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
  constexpr int kBacklog = 5000;

  mosquitto_lib_init();
  movra::test::Broker broker;
  if (!broker.start()) {
    std::fputs("mqtt_bench: the broker did not start\n", stderr);
    return 1;
  }
  SimProcess sim("--fixed 12345");
  if (sim.port().empty()) {
    std::fputs("mqtt_bench: movra-sim did not start\n", stderr);
    return 1;
  }

  // 1. CPU per reading added by publishing.
  const std::vector<std::string> read = {"read", "--port", sim.port(), "--count", std::to_string(readings)};
  std::vector<std::string> published = read;
  published.insert(published.end(), {"--mqtt", broker.url("bench/cli")});
  int plainStatus = 0, mqttStatus = 0;
  const auto t0 = SteadyClock::now();
  const double plainCpu = CliCpuSeconds(read, &plainStatus);
  const auto t1 = SteadyClock::now();
  // The steady state: from 3 s in to 3 s before the end the plain run took.
  Counter counter(broker.port(), "bench/cli/reading");
  Sample early, late;
  const auto runLength = std::chrono::duration_cast<std::chrono::milliseconds>(t1 - t0);
  const double mqttCpu = CliCpuSeconds(published, &mqttStatus, &counter, 3s, runLength - 3s, &early, &late);
  const auto t2 = SteadyClock::now();
  if (plainStatus != 0 || mqttStatus != 0) {
    std::fprintf(stderr, "mqtt_bench: movra-cli ended with %d and %d\n", plainStatus, mqttStatus);
    return 1;
  }
  std::printf("movra-cli read --count %d: %.1f s, CPU %.1f ms without --mqtt; %.1f s, CPU %.1f ms with\n", readings,
              std::chrono::duration<double>(t1 - t0).count(), plainCpu * 1e3,
              std::chrono::duration<double>(t2 - t1).count(), mqttCpu * 1e3);
  std::printf("CPU added by publishing: %.1f us per reading (goal: under 20 us), whole process, start and end included\n",
              (mqttCpu - plainCpu) / readings * 1e6);
  const std::uint64_t window = late.messages - early.messages;
  std::printf("the publisher's threads alone, steady state: %.1f us per reading (%llu readings in %.1f s)\n",
              window ? (late.threadsCpu - early.threadsCpu) / static_cast<double>(window) * 1e6 : 0.0,
              static_cast<unsigned long long>(window), std::chrono::duration<double>(runLength - 6s).count());

  // 2. A backlog of 5 000 record lines queued while the broker is away.
  broker.stop();
  movra::publish::PublisherSettings settings;
  std::string error;
  settings.broker = *movra::publish::ParseBrokerUrl(broker.url("bench/backlog"), &error);
  settings.feed = movra::publish::PublishFeed::RecordLines;
  settings.retryFirst = 20ms;  // reconnect at once, so that the drain is timed, not the backoff
  settings.retryMax = 20ms;
  movra::publish::MqttPublisher publisher(settings);
  if (!publisher.Start(&error)) {
    std::fprintf(stderr, "mqtt_bench: %s\n", error.c_str());
    return 1;
  }
  const auto first = movra::WallClock::now();
  for (int i = 0; i < kBacklog; ++i)
    publisher.OnRecordLine({first + std::chrono::milliseconds(50 * i), 12.345, true});
  std::this_thread::sleep_for(200ms);

  if (!broker.start()) return 1;
  const auto back = SteadyClock::now();
  // Sampled every millisecond: the figure is to that resolution.
  while (!publisher.stats().connected && SteadyClock::now() - back < 10s) std::this_thread::sleep_for(1ms);
  const auto connected = SteadyClock::now();
  const double cpuBefore = CpuSeconds();
  while (publisher.stats().published < kBacklog && SteadyClock::now() - connected < 60s)
    std::this_thread::sleep_for(1ms);
  const auto drained = SteadyClock::now();
  const double drainCpu = CpuSeconds() - cpuBefore;
  publisher.Finish();
  const auto stats = publisher.stats();
  const double drainS = std::chrono::duration<double>(drained - connected).count();
  std::printf("backlog of %d: connected %.0f ms after the broker took connections; drained in %.0f ms "
              "(%.0f messages/s, CPU %.1f us per message); published %llu, dropped %llu\n",
              kBacklog, std::chrono::duration<double>(connected - back).count() * 1e3, drainS * 1e3,
              kBacklog / drainS, drainCpu / kBacklog * 1e6, static_cast<unsigned long long>(stats.published),
              static_cast<unsigned long long>(stats.dropped));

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
