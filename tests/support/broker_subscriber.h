// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <mosquitto.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

namespace movra::test {

// A subscriber to PREFIX/# on the test's broker, at QoS 1, keeping every
// message in the order it came. With a persistent session (clean session
// off, a fixed client id) the broker keeps its messages while it is away,
// even across a broker restart; it reconnects by itself every second.
class BrokerSubscriber {
 public:
  struct Message {
    std::string topic;
    std::string payload;
    std::chrono::steady_clock::time_point arrived;
  };

  BrokerSubscriber(int port, std::string prefix, std::string clientId)
      : m_port(port), m_filter(std::move(prefix) + "/#") {
    mosquitto_lib_init();
    m_client = mosquitto_new(clientId.c_str(), false, this);
    mosquitto_reconnect_delay_set(m_client, 1, 1, false);
    mosquitto_connect_callback_set(m_client, [](mosquitto* client, void* self, int rc) {
      if (rc == 0) mosquitto_subscribe(client, nullptr, static_cast<BrokerSubscriber*>(self)->m_filter.c_str(), 1);
    });
    mosquitto_subscribe_callback_set(m_client, [](mosquitto*, void* self, int, int, const int*) {
      auto* s = static_cast<BrokerSubscriber*>(self);
      std::lock_guard lock(s->m_mutex);
      ++s->m_subscriptions;
      s->m_changed.notify_all();
    });
    mosquitto_message_callback_set(m_client, [](mosquitto*, void* self, const mosquitto_message* m) {
      auto* s = static_cast<BrokerSubscriber*>(self);
      std::lock_guard lock(s->m_mutex);
      s->m_messages.push_back({m->topic, std::string(static_cast<const char*>(m->payload), m->payloadlen),
                               std::chrono::steady_clock::now()});
      s->m_changed.notify_all();
    });
  }
  ~BrokerSubscriber() {
    mosquitto_disconnect(m_client);
    mosquitto_loop_stop(m_client, false);
    mosquitto_destroy(m_client);
  }
  BrokerSubscriber(const BrokerSubscriber&) = delete;
  BrokerSubscriber& operator=(const BrokerSubscriber&) = delete;

  // Connects and waits for the subscription to be granted (at most 5 s).
  bool Start() {
    if (mosquitto_connect(m_client, "127.0.0.1", m_port, 10) != MOSQ_ERR_SUCCESS) return false;
    if (mosquitto_loop_start(m_client) != MOSQ_ERR_SUCCESS) return false;
    return WaitFor([this] { return m_subscriptions > 0; }, std::chrono::seconds(5));
  }

  std::vector<Message> messages() const {
    std::lock_guard lock(m_mutex);
    return m_messages;
  }
  std::vector<std::string> payloads(const std::string& topic) const {
    std::lock_guard lock(m_mutex);
    std::vector<std::string> out;
    for (const Message& m : m_messages)
      if (m.topic == topic) out.push_back(m.payload);
    return out;
  }
  // Waits until pred holds, under the subscriber's lock (pred may look at
  // the messages through payloadsLocked).
  bool WaitFor(const std::function<bool()>& pred, std::chrono::milliseconds within) {
    std::unique_lock lock(m_mutex);
    return m_changed.wait_for(lock, within, pred);
  }
  std::size_t countLocked(const std::string& topic) const {
    std::size_t n = 0;
    for (const Message& m : m_messages) n += m.topic == topic;
    return n;
  }
  std::string lastLocked(const std::string& topic) const {
    for (auto it = m_messages.rbegin(); it != m_messages.rend(); ++it)
      if (it->topic == topic) return it->payload;
    return {};
  }

 private:
  int m_port;
  std::string m_filter;
  mosquitto* m_client = nullptr;
  mutable std::mutex m_mutex;
  std::condition_variable m_changed;
  std::vector<Message> m_messages;
  int m_subscriptions = 0;
};

}  // namespace movra::test
