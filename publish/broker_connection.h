// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "broker_url.h"
#include "credentials.h"
#include "network_wait.h"
#include "outbox.h"
#include "retry_schedule.h"

namespace movra::publish {

// Messages for the operator ("MQTT: lost the broker ..."), called from the
// network thread, one at a time.
using PublisherMessage = std::function<void(const std::string& text)>;

struct ConnectionSettings {
  BrokerUrl broker;
  std::string caFile;       // mqtts: the CAs to trust; empty: the system's
  Credentials credentials;  // no user: anonymous
  std::string clientId;
  int keepAliveS = 10;  // the broker sends the last will after 1.5 times this without a word
  RetrySettings retry;  // the waits between attempts (retry_schedule.h)
  // The last will, retained: what the broker publishes when the connection
  // ends without a DISCONNECT.
  std::string willTopic;
  std::string willPayload;
  std::size_t inFlightLimit = kInFlightLimit;  // what the library may send ahead of acknowledgements
};

struct ConnectionState {
  bool everConnected = false;  // the broker accepted a connection at least once
  bool refused = false;        // the broker refused the connection (user name, password, rights)
  bool failed = false;         // the network thread ended on an exception
  std::string refusal;         // the broker's words when it refused
  // Why the last connection attempt failed or the connection was lost (a
  // TLS failure says what was wrong); empty if none did.
  std::string problem;
  // Unconnected: since the start, or since the connection was lost.
  WallClock::time_point offlineSince{};
};

// The way from the outbox to one broker: a network thread of its own that
// connects, hands the outbox's messages to a client library as QoS 1, tells
// the outbox of the broker's acknowledgements, and after a failed attempt
// or a lost connection tries again as RetrySchedule says: often while the
// broker is away, far less often when it refuses. The thread sleeps only in NetworkWait, on the library's socket
// and a wake signal that any thread may raise.
//
// This class keeps what every kind of broker shares (the thread, the
// backoff, the operator's notes, a refusal, the last line of defence); a
// kind of broker is a class derived from it that sets its client up in
// Open and runs one connection, from its attempt to its end, in
// RunConnection. Its destructor calls Stop first, as the thread runs its
// code.
class BrokerConnection {
 public:
  // failed is called once, from the network thread, if an exception ends
  // it (the last line of defence: errors are return values); the outbox is
  // then closed and its waits end.
  BrokerConnection(ConnectionSettings settings, Outbox& outbox, PublisherMessage tell, PublisherMessage failed);
  virtual ~BrokerConnection();
  BrokerConnection(const BrokerConnection&) = delete;
  BrokerConnection& operator=(const BrokerConnection&) = delete;

  // Sets up the client and starts connecting; false with the reason when
  // the settings cannot be used (a CA file that holds no certificate, say).
  bool Start(std::string* error);
  // Any thread: the outbox has something the network thread would not look
  // for by itself. A raised wake is not raised again until the network
  // thread has taken it back.
  void Wake();
  // Any thread: the next attempt now, not at the end of a long backoff.
  void RetryNow();
  // Disconnects (a DISCONNECT, so no last will) and joins the thread. Runs
  // once; later calls return at once.
  void Stop();
  ConnectionState state() const;

 protected:
  // Why a connection ended, in words, and whether the broker had accepted it.
  struct Ended {
    bool accepted = false;
    bool reached = false;  // the TCP connection was made
    std::string reason;
  };

  // The network thread's turn, from here on.
  virtual bool Open(std::string* error) = 0;
  virtual Ended RunConnection() = 0;
  // Hands a message to the library: false, with its words, when it took
  // it not (nothing more goes on this connection); *id is its message id.
  virtual bool Publish(const std::string& topic, const std::string& payload, bool retained, int* id,
                       std::string* why) = 0;

  const ConnectionSettings& settings() const { return m_settings; }
  Outbox& outbox() { return m_outbox; }
  NetworkWait& wait() { return m_wait; }
  // After a wait that was woken: the next Wake raises the signal again.
  void TookWake() { m_wakeRaised = false; }
  bool stopping() const;
  // The broker accepted the connection: what is queued may go.
  void Accepted();
  // The broker refused the connection (bad user name or password, not
  // authorised, ...): that changes only when someone changes it, so it is
  // asked again far less often.
  void Refused(const std::string& refusal);
  // What the outbox lets go now, to the library.
  void Send(std::chrono::steady_clock::time_point now);
  // The notes gathered in the outbox, to the operator.
  void TellNotes();

 private:
  void NetworkLoop();
  void NetworkFailed(const std::string& what);
  // The wait between connection attempts; false: stop.
  bool WaitToRetry(std::chrono::milliseconds delay);

  const ConnectionSettings m_settings;
  Outbox& m_outbox;
  PublisherMessage m_tell;
  PublisherMessage m_failed;
  NetworkWait m_wait;
  std::atomic<bool> m_wakeRaised{false};

  mutable std::mutex m_mutex;  // the flags below
  bool m_stop = false;
  bool m_retryNow = false;
  ConnectionState m_state;

  // The network thread's alone.
  Sending m_sending;
  std::vector<std::string> m_notes;
  std::uint64_t m_connections = 0;  // counts accepted connections
  bool m_refusedNow = false;        // the attempt under way was refused
  std::string m_toldRefusal;        // the refusal told in this spell of them; empty: none

  std::once_flag m_stopOnce;
  std::thread m_thread;
};

}  // namespace movra::publish
