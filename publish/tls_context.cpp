// SPDX-License-Identifier: GPL-3.0-or-later
#include "tls_context.h"

#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>

#include "small_file.h"
#include "system_certificates.h"

namespace movra::publish {
namespace {

// A bundle of every CA there is is some 200 KiB.
constexpr std::size_t kMostCaBytes = 16 * 1024 * 1024;

// The URL's host is an IPv6 address (it alone holds a ':'), an IPv4 address,
// or a name, whose last label the URL parser never lets be a number.
bool IsAddress(const std::string& host) {
  if (host.find(':') != std::string::npos) return true;
  const auto last = host.rfind('.');
  return last != std::string::npos && last + 1 < host.size() && host[last + 1] >= '0' && host[last + 1] <= '9';
}

}  // namespace

std::unique_ptr<TlsContext> TlsContext::Create(const std::string& host, const std::string& caFile,
                                               std::string* error) {
  SSL_CTX* context = SSL_CTX_new(TLS_client_method());
  if (!context) {
    *error = "cannot set up TLS";
    return nullptr;
  }
  // From here tls owns context, so each early return below frees it through the destructor.
  std::unique_ptr<TlsContext> tls(new TlsContext(context, host));
  SSL_CTX_set_min_proto_version(context, TLS1_2_VERSION);
  SSL_CTX_set_options(context, SSL_OP_NO_COMPRESSION);

  if (caFile.empty()) {
    TrustSystemCertificates(context);
  } else {
    const SmallFile file = ReadSmallFile(caFile, kMostCaBytes);
    if (file.status != SmallFileStatus::Read) {
      *error = "cannot read the CA file " + caFile + ": " + SmallFileReason(file);
      return nullptr;
    }
    // The BIO reads the string's own bytes without copying them, so file must live until BIO_free.
    BIO* in = BIO_new_mem_buf(file.content.data(), static_cast<int>(file.content.size()));
    X509_STORE* store = SSL_CTX_get_cert_store(context);
    int certificates = 0;
    while (X509* certificate = PEM_read_bio_X509(in, nullptr, nullptr, nullptr)) {
      // The store takes its own reference; the X509_free below drops only this loop's.
      if (X509_STORE_add_cert(store, certificate) == 1) ++certificates;
      X509_free(certificate);
    }
    BIO_free(in);
    ERR_clear_error();  // the read that found no more
    if (certificates == 0) {
      *error = "the CA file " + caFile + " holds no certificate (PEM, -----BEGIN CERTIFICATE-----)";
      return nullptr;
    }
  }

  // The broker must be the host of the URL: by its name, or by its address.
  X509_VERIFY_PARAM* param = SSL_CTX_get0_param(context);
  X509_VERIFY_PARAM_set_hostflags(param, X509_CHECK_FLAG_NO_PARTIAL_WILDCARDS);
  // An address is compared with the certificate's IP entries, a name with its DNS names, so the
  // wrong setter would refuse a good certificate. Both return 1 when they took the value.
  const int named = IsAddress(host) ? X509_VERIFY_PARAM_set1_ip_asc(param, host.c_str())
                                    : X509_VERIFY_PARAM_set1_host(param, host.c_str(), host.size());
  if (named != 1) {
    *error = "cannot check a certificate against the host " + host;
    return nullptr;
  }
  // Verify gets back to this object through the raw pointer. The object is on the heap and can't
  // be copied or moved, so the pointer stays good after the return, but the TlsContext must live
  // as long as handshakes run on the context.
  SSL_CTX_set_app_data(context, tls.get());
  SSL_CTX_set_verify(context, SSL_VERIFY_PEER,
                     [](int preverifyOk, X509_STORE_CTX* store) { return Verify(preverifyOk, store); });
  return tls;
}

// Drops this object's reference only; the SSL_CTX itself goes with the last one.
TlsContext::~TlsContext() { SSL_CTX_free(static_cast<SSL_CTX*>(m_context)); }

// OpenSSL calls this during the handshake with its verdict so far. Only a failure is noted, and
// the TlsContext is reached from the store context by way of the SSL and its SSL_CTX.
int TlsContext::Verify(int preverifyOk, void* storeContext) {
  auto* store = static_cast<X509_STORE_CTX*>(storeContext);
  if (!preverifyOk) {
    auto* ssl = static_cast<SSL*>(X509_STORE_CTX_get_ex_data(store, SSL_get_ex_data_X509_STORE_CTX_idx()));
    auto* self = ssl ? static_cast<TlsContext*>(SSL_CTX_get_app_data(SSL_get_SSL_CTX(ssl))) : nullptr;
    // The first failure stays until TakeCertificateProblem clears it; one left untaken would hide
    // that of a later handshake.
    if (self && self->m_error == 0) self->m_error = X509_STORE_CTX_get_error(store);
  }
  // OpenSSL's own verdict stands: a failed check fails the handshake.
  return preverifyOk;
}

// Reads and clears m_error without a lock, which holds only while it runs on the thread where
// Verify writes it.
std::string TlsContext::TakeCertificateProblem() {
  const int error = m_error;
  m_error = 0;
  if (error == 0) return {};
  const std::string words = X509_verify_cert_error_string(error);
  // An expired certificate, for example, comes out as "out of its time (certificate has expired)".
  switch (error) {
    case X509_V_ERR_DEPTH_ZERO_SELF_SIGNED_CERT:
    case X509_V_ERR_SELF_SIGNED_CERT_IN_CHAIN:
    case X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT:
    case X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT_LOCALLY:
    case X509_V_ERR_UNABLE_TO_VERIFY_LEAF_SIGNATURE:
    case X509_V_ERR_CERT_UNTRUSTED:
      return "the broker's certificate is signed by an unknown CA (" + words + ")";
    case X509_V_ERR_HOSTNAME_MISMATCH:
    case X509_V_ERR_IP_ADDRESS_MISMATCH:
      return "the broker's certificate is not for " + m_host + " (name mismatch)";
    case X509_V_ERR_CERT_HAS_EXPIRED:
    case X509_V_ERR_CERT_NOT_YET_VALID:
      return "the broker's certificate is out of its time (" + words + ")";
    default:
      return "the broker's certificate was refused (" + words + ")";
  }
}

}  // namespace movra::publish
