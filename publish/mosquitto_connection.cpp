// SPDX-License-Identifier: GPL-3.0-or-later
#include "mosquitto_connection.h"

#include <mosquitto.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <optional>
#include <string_view>

namespace movra::publish {
namespace {

using SteadyClock = std::chrono::steady_clock;

// A failed libmosquitto call in words; errnoValue is errno right after it.
std::string Reason(int rc, int errnoValue) {
  // libmosquitto 2.0 has no words for its keepalive's end.
  if (rc == MOSQ_ERR_KEEPALIVE) return "no answer within the keepalive";
  std::string text = rc == MOSQ_ERR_ERRNO ? std::strerror(errnoValue) : mosquitto_strerror(rc);
  if (!text.empty() && text.back() == '.') text.pop_back();  // it stands in parentheses
  return text;
}

// libmosquitto keeps the keepalive in whole seconds, and only when
// mosquitto_loop_misc is called. Called at least every quarter of it, it
// sends its PINGREQ at most keepalive + 1 + keepalive / 4 s after the last
// packet out (13.5 s for 10 s), inside the 1.5 times the keepalive after
// which the broker gives the connection up.
std::chrono::milliseconds MiscInterval(int keepAliveS) {
  return std::chrono::milliseconds(std::max(1000, keepAliveS * 250));
}

}  // namespace

MosquittoConnection::~MosquittoConnection() {
  Stop();
  if (m_client) mosquitto_destroy(m_client);
}

bool MosquittoConnection::Open(std::string* error) {
  static std::once_flag libraryOnce;
  std::call_once(libraryOnce, [] { mosquitto_lib_init(); });
  auto fail = [&](const std::string& what, int rc) {
    *error = what + ": " + mosquitto_strerror(rc);
    return false;
  };
  const ConnectionSettings& s = settings();
  m_client = mosquitto_new(s.clientId.c_str(), true, this);
  if (!m_client) {
    *error = std::string("cannot create the MQTT client: ") + std::strerror(errno);
    return false;
  }
  // Not threaded (mosquitto_threaded_set): the network thread alone calls
  // the library, so a publish writes to the socket at once.
  mosquitto_int_option(m_client, MOSQ_OPT_PROTOCOL_VERSION, MQTT_PROTOCOL_V311);
  mosquitto_int_option(m_client, MOSQ_OPT_SEND_MAXIMUM, static_cast<int>(s.inFlightLimit));
  mosquitto_connect_callback_set(m_client, &MosquittoConnection::OnConnect);
  mosquitto_disconnect_callback_set(m_client, &MosquittoConnection::OnDisconnect);
  mosquitto_publish_callback_set(m_client, &MosquittoConnection::OnPublish);

  int rc = mosquitto_will_set(m_client, s.willTopic.c_str(), static_cast<int>(s.willPayload.size()),
                              s.willPayload.data(), 1, true);
  if (rc != MOSQ_ERR_SUCCESS) return fail("cannot set the last will on " + s.willTopic, rc);
  if (!s.credentials.user.empty()) {
    rc = mosquitto_username_pw_set(m_client, s.credentials.user.c_str(), s.credentials.password.c_str());
    if (rc != MOSQ_ERR_SUCCESS) return fail("cannot use the user name", rc);
  }
  if (s.broker.tls) {
    m_tls = TlsContext::Create(s.broker.host, s.caFile, error);
    if (!m_tls) return false;
    // As it stands: libmosquitto's defaults would load CAs of their own and
    // put their own check of the certificate in place of ours.
    rc = mosquitto_void_option(m_client, MOSQ_OPT_SSL_CTX, m_tls->handle());
    if (rc == MOSQ_ERR_SUCCESS) rc = mosquitto_int_option(m_client, MOSQ_OPT_SSL_CTX_WITH_DEFAULTS, 0);
    if (rc != MOSQ_ERR_SUCCESS) return fail("cannot use TLS", rc);
  }
  return true;
}

bool MosquittoConnection::Publish(const std::string& topic, const std::string& payload, bool retained, int* id,
                                  std::string* why) {
  const int rc = mosquitto_publish(m_client, id, topic.c_str(), static_cast<int>(payload.size()), payload.data(),
                                   1, retained);
  // A QoS 1 message the library took stays in its queue until the broker
  // acknowledges it, across reconnects; NO_CONN says only that it could
  // not go out yet.
  if (rc == MOSQ_ERR_SUCCESS || rc == MOSQ_ERR_NO_CONN) return true;
  *why = mosquitto_strerror(rc);
  return false;
}

BrokerConnection::Ended MosquittoConnection::RunConnection() {
  Ended ended;
  int errnoValue = 0;
  m_tlsError.clear();
  if (m_tls) mosquitto_log_callback_set(m_client, &MosquittoConnection::OnLog);
  m_reached = false;
  m_connectGivenUp = false;
  const int rc = RunOnce(&ended.accepted, &errnoValue);
  m_connected = false;
  ended.reached = m_reached;
  ended.reason = m_connectGivenUp ? "no TCP connection within " +
                                        std::to_string(settings().retry.connectWithin.count()) + " ms"
                                  : EndReason(rc, errnoValue);
  return ended;
}

std::string MosquittoConnection::EndReason(int rc, int errnoValue) {
  if (m_tls) {
    const std::string certificate = m_tls->TakeCertificateProblem();
    if (!certificate.empty()) return "TLS: " + certificate;
    if (!m_tlsError.empty()) return "TLS: " + m_tlsError;
  }
  return Reason(rc, errnoValue);
}

int MosquittoConnection::RunOnce(bool* accepted, int* errnoValue) {
  const ConnectionSettings& s = settings();
  errno = 0;
  int rc = mosquitto_connect_async(m_client, s.broker.host.c_str(), s.broker.port, s.keepAliveS);
  *errnoValue = errno;
  if (rc != MOSQ_ERR_SUCCESS) return rc;
  // With TLS it writes the handshake's first message at once, and a connect
  // refused on the spot (a loopback port) leaves its error here alone.
  const int connectErrno = *errnoValue;

  const auto miscEvery = MiscInterval(s.keepAliveS);
  auto nextMisc = SteadyClock::now() + miscEvery;
  const auto connectBy = SteadyClock::now() + s.retry.connectWithin;
  std::optional<SteadyClock::time_point> stopAt;
  bool woken = false;
  for (;;) {
    const auto now = SteadyClock::now();
    auto deadline = nextMisc;
    if (woken) TookWake();
    // The CONNACK was handled in the last read, and with it the library
    // queued the unacknowledged messages again: new ones may follow.
    if (m_justConnected) {
      m_justConnected = false;
      // libmosquitto formats every message it would log while a log
      // callback is set: only the handshake's are wanted.
      if (m_tls) mosquitto_log_callback_set(m_client, nullptr);
      m_connected = true;
      *accepted = true;
      Accepted();
    }
    const bool stop = stopping();
    const bool connected = m_connected;
    if (!stop) Send(now);
    const WaitPlan plan = outbox().Plan(now, stop);
    if (plan.gathering) deadline = std::min(deadline, plan.gatherEnd);
    TellNotes();

    if (stop) {
      if (!stopAt) {
        // A DISCONNECT that cannot go out (a connect still pending) is not
        // waited for; one that can is written at once.
        stopAt = now + std::chrono::seconds(1);
        mosquitto_disconnect(m_client);
        if (!connected) return MOSQ_ERR_SUCCESS;
      }
      if (now >= *stopAt) return MOSQ_ERR_SUCCESS;
      deadline = std::min(deadline, *stopAt);
    }
    const int socket = mosquitto_socket(m_client);
    if (socket < 0) return MOSQ_ERR_NO_CONN;
    if (!m_reached) {
      // Given up on its SYN: the next attempt sends a new one at once.
      if (now >= connectBy) {
        m_connectGivenUp = true;
        return MOSQ_ERR_NO_CONN;
      }
      deadline = std::min(deadline, connectBy);
    }

    const bool forInput = plan.forInput;
    // A socket that is connecting turns writable when its connect ends.
    const WaitResult ready = wait().Wait(socket, forInput, mosquitto_want_write(m_client) || !m_reached,
                                         NetworkWait::TimeoutMs(now, deadline));
    woken = ready.woken;
    // libmosquitto's TLS takes a connect that failed for one still under
    // way, and would be called again and again on a socket that is always
    // ready: a refused or unreachable broker is told by the socket itself.
    if (!m_reached && (ready.readable || ready.writable)) {
      const int error = NetworkWait::ConnectError(socket);
      if (error != 0) {
        const bool taken = error == ENOTCONN && connectErrno != 0 && connectErrno != EINPROGRESS &&
                           connectErrno != EAGAIN && connectErrno != EWOULDBLOCK;
        *errnoValue = taken ? connectErrno : error;
        return MOSQ_ERR_ERRNO;
      }
      m_reached = true;
    }
    // libmosquitto ends its read and write loops early on an EAGAIN left in
    // errno (by its own wake byte to a socket pair nobody reads, say): clear,
    // one call takes all that waits. Its read also takes the TLS handshake
    // on, which may wait for the socket to be writable; its write does not.
    if (ready.readable || !forInput || (ready.writable && !connected)) {
      errno = 0;
      rc = mosquitto_loop_read(m_client, 1);
    }
    if (rc == MOSQ_ERR_SUCCESS && ready.writable && mosquitto_socket(m_client) >= 0) {
      errno = 0;
      rc = mosquitto_loop_write(m_client, 1);
    }
    if (rc == MOSQ_ERR_SUCCESS) rc = mosquitto_loop_misc(m_client);
    if (rc != MOSQ_ERR_SUCCESS) {
      *errnoValue = errno;
      return rc;
    }
    nextMisc = SteadyClock::now() + miscEvery;
  }
}

void MosquittoConnection::OnConnect(mosquitto*, void* self, int rc) {
  auto* c = static_cast<MosquittoConnection*>(self);
  if (rc == 0) {
    c->m_justConnected = true;
    return;
  }
  c->Refused(mosquitto_connack_string(rc));
}

void MosquittoConnection::OnLog(mosquitto*, void* self, int level, const char* text) {
  // "OpenSSL Error[0]: error:0A00010B:SSL routines::wrong version number":
  // the first of an attempt, in OpenSSL's words after the last ':'.
  auto* c = static_cast<MosquittoConnection*>(self);
  const std::string_view line = text ? text : "";
  if (level != MOSQ_LOG_ERR || !c->m_tlsError.empty() || !line.starts_with("OpenSSL Error")) return;
  c->m_tlsError = std::string(line.substr(line.rfind(':') + 1));
}

void MosquittoConnection::OnDisconnect(mosquitto*, void* self, int) {
  auto* c = static_cast<MosquittoConnection*>(self);
  c->m_connected = false;
  c->outbox().Disconnected();
}

void MosquittoConnection::OnPublish(mosquitto*, void* self, int mid) {
  auto* c = static_cast<MosquittoConnection*>(self);
  // The library reads on while errno does not say EAGAIN.
  const int savedErrno = errno;
  c->outbox().Acknowledged(mid, SteadyClock::now());
  errno = savedErrno;
}

}  // namespace movra::publish
