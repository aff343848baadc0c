// SPDX-License-Identifier: GPL-3.0-or-later
#include <openssl/ssl.h>

#include "system_certificates.h"

namespace movra::publish {

// Sets OpenSSL's default CA file and folder as the context's places to look.
void TrustSystemCertificates(void* context) { SSL_CTX_set_default_verify_paths(static_cast<SSL_CTX*>(context)); }

}  // namespace movra::publish
