// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <memory>
#include <string>

namespace movra::publish {

// The TLS side of an mqtts:// connection, on the OpenSSL that libmosquitto
// runs on, handed to it whole (MOSQ_OPT_SSL_CTX): TLS 1.2 or later, the CAs
// to trust (a PEM file read here, so its name may be any UTF-8 on Windows
// too; else the system's), the broker's certificate checked against the
// URL's host, and, when a handshake fails, what was wrong with the
// certificate, in words.
class TlsContext {
 public:
  // nullptr with the reason when the CA file cannot be read or holds no
  // certificate.
  static std::unique_ptr<TlsContext> Create(const std::string& host, const std::string& caFile, std::string* error);
  ~TlsContext();
  TlsContext(const TlsContext&) = delete;
  TlsContext& operator=(const TlsContext&) = delete;

  // The SSL_CTX, for MOSQ_OPT_SSL_CTX (libmosquitto takes a reference).
  void* handle() const { return m_context; }

  // The check of the broker's certificate in the handshake since the last
  // call: what it found wrong ("signed by an unknown CA ...", "not for
  // HOST ..."), or empty. Called on the thread that runs the handshakes.
  std::string TakeCertificateProblem();

 private:
  TlsContext(void* context, std::string host) : m_context(context), m_host(std::move(host)) {}
  static int Verify(int preverifyOk, void* store);

  void* m_context;  // SSL_CTX*
  std::string m_host;
  int m_error = 0;  // the first X509_V_ERR_* of the handshake, 0 if none
};

}  // namespace movra::publish
