// SPDX-License-Identifier: GPL-3.0-or-later
#include <windows.h>
#include <wincrypt.h>

#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>

#include "system_certificates.h"

namespace movra::publish {

void TrustSystemCertificates(void* context) {
  X509_STORE* store = SSL_CTX_get_cert_store(static_cast<SSL_CTX*>(context));
  // The current user's view of ROOT: the machine's trusted roots and the
  // user's own.
  HCERTSTORE root = ::CertOpenSystemStoreW(0, L"ROOT");
  if (!root) return;
  for (PCCERT_CONTEXT c = ::CertEnumCertificatesInStore(root, nullptr); c;
       c = ::CertEnumCertificatesInStore(root, c)) {
    const unsigned char* der = c->pbCertEncoded;
    if (X509* certificate = d2i_X509(nullptr, &der, static_cast<long>(c->cbCertEncoded))) {
      X509_STORE_add_cert(store, certificate);  // a second copy of one is refused, and harmless
      X509_free(certificate);
    }
  }
  ::CertCloseStore(root, 0);
  ERR_clear_error();  // what could not be read or was there twice
}

}  // namespace movra::publish
