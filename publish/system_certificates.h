// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

namespace movra::publish {

// The CAs the system trusts, for a TLS context without a CA file of its
// own: OpenSSL's default files and folder on POSIX (Debian's
// /etc/ssl/certs); on Windows the certificates of the system's "ROOT"
// store, where Windows and a plant's administrator put the CAs they trust
// (OpenSSL's own default there is a file that no Windows PC has). context
// is the SSL_CTX. Whatever cannot be read is left out; what is left
// decides the handshake.
void TrustSystemCertificates(void* context);

}  // namespace movra::publish
