// SPDX-License-Identifier: GPL-3.0-or-later
// What an administrator does with certutil -addstore Root (which wine
// lacks), for the publishing test: a CA into the current user's ROOT store
// of the test's prefix, and out again.
//   win32_trust_ca add|remove CA.pem
#include <windows.h>
#include <wincrypt.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fputs("usage: win32_trust_ca add|remove CA.pem\n", stderr);
    return 2;
  }
  const std::string action = argv[1];
  std::ifstream in(argv[2], std::ios::binary);
  const std::string pem((std::istreambuf_iterator<char>(in)), {});
  DWORD size = 0;
  if (!CryptStringToBinaryA(pem.c_str(), 0, CRYPT_STRING_BASE64HEADER, nullptr, &size, nullptr, nullptr)) {
    std::fprintf(stderr, "win32_trust_ca: %s holds no certificate\n", argv[2]);
    return 1;
  }
  std::vector<BYTE> der(size);
  CryptStringToBinaryA(pem.c_str(), 0, CRYPT_STRING_BASE64HEADER, der.data(), &size, nullptr, nullptr);
  HCERTSTORE root = CertOpenSystemStoreW(0, L"ROOT");
  if (!root) return 1;
  bool done = false;
  if (action == "add") {
    done = CertAddEncodedCertificateToStore(root, X509_ASN_ENCODING, der.data(), size,
                                            CERT_STORE_ADD_REPLACE_EXISTING, nullptr);
  } else if (action == "remove") {
    PCCERT_CONTEXT wanted = CertCreateCertificateContext(X509_ASN_ENCODING, der.data(), size);
    PCCERT_CONTEXT found =
        wanted ? CertFindCertificateInStore(root, X509_ASN_ENCODING, 0, CERT_FIND_EXISTING, wanted, nullptr) : nullptr;
    done = found && CertDeleteCertificateFromStore(found);  // frees found
    if (wanted) CertFreeCertificateContext(wanted);
  }
  CertCloseStore(root, 0);
  if (!done) std::fprintf(stderr, "win32_trust_ca: %s %s failed (%lu)\n", argv[1], argv[2], GetLastError());
  return done ? 0 : 1;
}
