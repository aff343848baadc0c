// SPDX-License-Identifier: GPL-3.0-or-later
#include "broker_connection.h"

#include <algorithm>
#include <csignal>

#include "payload.h"

#ifndef _WIN32
#include <pthread.h>
#endif

namespace movra::publish {
namespace {

using SteadyClock = std::chrono::steady_clock;

// Named for top -H and the benchmark.
void NameThread(const char* name) {
#ifdef __linux__
  pthread_setname_np(pthread_self(), name);
#else
  (void)name;
#endif
}

// On POSIX, writes to a broker that has gone away raise SIGPIPE: blocked
// on the network thread, so the program needs do nothing.
void BlockBrokenPipe() {
#ifdef SIGPIPE
  // The signal mask belongs to the calling thread alone, so this has to run on the network thread
  // itself, before the first connection attempt. With SIGPIPE blocked, a write to a closed socket
  // fails with EPIPE instead of ending the process.
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGPIPE);
  pthread_sigmask(SIG_BLOCK, &set, nullptr);
#endif
}

}  // namespace

BrokerConnection::BrokerConnection(ConnectionSettings settings, Outbox& outbox, PublisherMessage tell,
                                   PublisherMessage failed)
    : m_settings(std::move(settings)), m_outbox(outbox), m_tell(std::move(tell)), m_failed(std::move(failed)) {}

BrokerConnection::~BrokerConnection() { Stop(); }

bool BrokerConnection::Start(std::string* error) {
  {
    std::lock_guard lock(m_mutex);
    m_state.offlineSince = WallClock::now();
  }
  // The library first: on Windows it starts Winsock, which the wake signal needs.
  if (!Open(error) || !m_wait.Open(error)) return false;
  // Created last, once the client and the wake signal are both open: after a failed Start m_thread
  // is not joinable, which is how Stop knows there is nothing to join.
  m_thread = std::thread([this] {
    m_wakeRaised = false;
    // The last line of defence: nothing below throws by design, but an
    // exception must end the publishing, not the process.
    try {
      NetworkLoop();
    } catch (const std::exception& e) {
      NetworkFailed(e.what());
    } catch (...) {
      NetworkFailed("an exception of unknown type");
    }
  });
  return true;
}

void BrokerConnection::Wake() {
  // Only the caller that turns the flag from false to true raises the signal: ten calls before the
  // network thread's next TookWake raise it once.
  if (!m_wakeRaised.exchange(true)) m_wait.Wake();
}

void BrokerConnection::RetryNow() {
  std::lock_guard lock(m_mutex);
  m_retryNow = true;
}

void BrokerConnection::Stop() {
  std::call_once(m_stopOnce, [this] {
    if (!m_thread.joinable()) return;  // never started
    {
      // The flag is set before the wake, so that the thread finds m_stop true when the signal
      // rouses it.
      std::lock_guard lock(m_mutex);
      m_stop = true;
    }
    Wake();
    m_thread.join();
  });
}

ConnectionState BrokerConnection::state() const {
  std::lock_guard lock(m_mutex);
  return m_state;
}

bool BrokerConnection::stopping() const {
  std::lock_guard lock(m_mutex);
  return m_stop;
}

void BrokerConnection::NetworkFailed(const std::string& what) {
  {
    // The lock is let go before m_failed is called: the callback may then ask state() without
    // deadlock, and finds failed and problem already set.
    std::lock_guard lock(m_mutex);
    m_state.failed = true;
    m_state.problem = what;
  }
  m_outbox.Close(SteadyClock::now());
  m_outbox.StopWaiting();
  if (m_failed) m_failed("MQTT: the publisher's network thread failed: " + what);
}

void BrokerConnection::Accepted() {
  {
    std::lock_guard lock(m_mutex);
    m_state.everConnected = true;
    m_state.refused = false;
  }
  // Forgotten here, so that the same refusal after a working connection is told anew.
  m_toldRefusal.clear();
  const std::size_t pending = m_outbox.Connected();
  // The first connection passes without a note; from the second on the operator hears "again".
  if (++m_connections > 1)
    m_outbox.Note("MQTT: connected to " + m_settings.broker.text() + " again; " + std::to_string(pending) +
                  " readings queued");
}

void BrokerConnection::Refused(const std::string& refusal) {
  {
    std::lock_guard lock(m_mutex);
    m_state.refused = true;
    m_state.refusal = refusal;
  }
  m_refusedNow = true;
  // A broker that repeats its refusal at every attempt is noted once; a different text is noted as
  // well.
  if (m_toldRefusal == refusal) return;
  m_toldRefusal = refusal;
  // Rounded up to whole seconds: 1500 ms gives (1500 + 999) / 1000 = 2 s, and 30000 ms stays 30 s.
  const auto seconds = [](std::chrono::milliseconds ms) { return std::to_string((ms.count() + 999) / 1000) + " s"; };
  m_outbox.Note("MQTT: the broker at " + m_settings.broker.text() + " refused the connection: " + refusal +
                "; readings are queued, and it is asked again in " + seconds(m_settings.retry.refusedFirst) +
                ", then less often (every " + seconds(m_settings.retry.refusedMax) + " at most)");
}

void BrokerConnection::Send(SteadyClock::time_point now) {
  m_outbox.Take(now, m_sending);
  if (m_sending.empty()) return;
  std::string why;
  bool taken = true;
  // Retained messages go first, and the first one the library does not take ends both loops. Ids
  // are kept only for what was taken: if the second of three readings fails, readingIds holds one
  // id.
  for (const RetainedMessage& message : m_sending.retained) {
    int id = 0;
    taken = Publish(message.topic, message.payload, true, &id, &why);
    if (!taken) break;
    m_sending.retainedIds.push_back(id);
  }
  for (const QueuedReading& reading : m_sending.readings) {
    if (!taken) break;
    int id = 0;
    taken = Publish(m_outbox.readingTopic(), ReadingPayload(reading.time, reading.value, reading.judgement), false, &id, &why);
    if (taken) m_sending.readingIds.push_back(id);
  }
  if (!taken) {
    m_sending.refused = true;
    m_outbox.Note("MQTT: cannot publish: " + why);
  }
  // Reached after a failure too, so the outbox learns how far the batch got.
  m_outbox.Handed(m_sending, now);
}

void BrokerConnection::TellNotes() {
  m_outbox.TakeNotes(m_notes);
  if (m_tell)
    for (const std::string& note : m_notes) m_tell(note);
  m_notes.clear();
}

void BrokerConnection::NetworkLoop() {
  NameThread("mqtt-network");
  BlockBrokenPipe();
  const std::string where = m_settings.broker.text();
  // Lives outside the loop, as it carries the backoff from one attempt to the next.
  RetrySchedule schedule(m_settings.retry);
  bool failing = false;  // told of the present spell of failed attempts
  for (;;) {
    m_refusedNow = false;
    const auto began = SteadyClock::now();
    const Ended ended = RunConnection();
    const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(SteadyClock::now() - began);
    m_outbox.Disconnected();
    // Reached and not accepted: the broker is there and would not (a
    // refusal, a TLS handshake that failed, no CONNACK at all).
    const AttemptEnd end = ended.accepted                  ? AttemptEnd::Lost
                           : m_refusedNow || ended.reached ? AttemptEnd::Refused
                                                           : AttemptEnd::Unreachable;
    if (ended.accepted) schedule.Accepted();
    const auto delay = schedule.After(end, took);
    bool stop = false;
    {
      std::lock_guard lock(m_mutex);
      stop = m_stop;
      // A loss is always told, even after a spell of failures. Lost, then three times unreachable,
      // gives one note: the loss sets failing again, which silences the rest. Failed attempts
      // leave offlineSince alone, so it keeps the start of the outage.
      if (ended.accepted) {
        failing = false;
        m_state.offlineSince = WallClock::now();
      }
      // A refusal has had its own note in Refused, and an ending asked for by Stop is no problem
      // to report. Note is called with m_mutex held, so it must not call back into anything here
      // that takes it.
      if (!stop && !m_refusedNow) {
        m_state.problem = ended.reason;
        if (ended.accepted) {
          m_outbox.Note("MQTT: lost the broker at " + where + " (" + ended.reason + "); queueing readings");
        } else if (!failing) {
          m_outbox.Note("MQTT: cannot reach the broker at " + where + " (" + ended.reason + "); retrying");
        }
        failing = true;
      }
    }
    // Before the stop check, so that the last notes still reach the operator.
    TellNotes();
    if (stop || !WaitToRetry(delay)) return;
  }
}

bool BrokerConnection::WaitToRetry(std::chrono::milliseconds delay) {
  // Fixed once: wakes in between do not lengthen the wait.
  const auto until = SteadyClock::now() + delay;
  bool woken = false;
  for (;;) {
    bool retry = false;
    const auto now = SteadyClock::now();
    // Taken back before the flags are read. The other way round, a Stop falling between the two
    // would find m_wakeRaised still true and raise no signal, and the thread would sleep on to the
    // deadline.
    if (woken) TookWake();
    {
      std::lock_guard lock(m_mutex);
      if (m_stop) return false;
      retry = m_retryNow || now >= until;
      if (retry) m_retryNow = false;
    }
    // It stays to tell the workers' notes meanwhile.
    TellNotes();
    if (retry) return true;
    woken = m_wait.Wait(-1, false, false, NetworkWait::TimeoutMs(now, until)).woken;
  }
}

}  // namespace movra::publish
