// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <memory>
#include <string>

#include "broker_connection.h"
#include "tls_context.h"

struct mosquitto;

namespace movra::publish {

// An MQTT 3.1.1 broker through libmosquitto, on its external loop: the
// network thread polls the client's socket with the wake signal, then
// calls mosquitto_loop_read, _write and _misc, so a publish writes straight
// to the socket and no message crosses threads inside the library (the
// client is not threaded). A clean session: the broker keeps nothing for
// us between connections; the outbox is what survives a broker's absence,
// and libmosquitto sends the messages in flight again after a reconnect.
// mqtts:// runs on our own OpenSSL context (TlsContext).
class MosquittoConnection final : public BrokerConnection {
 public:
  using BrokerConnection::BrokerConnection;
  ~MosquittoConnection() override;

 private:
  bool Open(std::string* error) override;
  Ended RunConnection() override;
  bool Publish(const std::string& topic, const std::string& payload, bool retained, int* id,
               std::string* why) override;

  // One connection, from mosquitto_connect_async to its end: the reason it
  // ended (rc, errno) and whether the broker accepted it.
  int RunOnce(bool* accepted, int* errnoValue);
  // Why the connection that just ended ended, in words.
  std::string EndReason(int rc, int errnoValue);

  static void OnConnect(mosquitto* client, void* self, int rc);
  static void OnDisconnect(mosquitto* client, void* self, int rc);
  static void OnPublish(mosquitto* client, void* self, int mid);
  static void OnLog(mosquitto* client, void* self, int level, const char* text);

  std::unique_ptr<TlsContext> m_tls;  // mqtts: outlives the client, which holds its SSL_CTX
  mosquitto* m_client = nullptr;
  // The network thread's alone.
  bool m_justConnected = false;  // set by OnConnect, taken after the read that brought the CONNACK
  bool m_connected = false;      // from the CONNACK's turn to OnDisconnect
  bool m_reached = false;        // the attempt's TCP connection is made
  bool m_connectGivenUp = false; // no TCP connection within the retry settings' connectWithin
  std::string m_tlsError;        // OpenSSL's first error of the attempt, from libmosquitto's log
};

}  // namespace movra::publish
