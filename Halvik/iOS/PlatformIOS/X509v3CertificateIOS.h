#pragma once
// X509v3CertificateIOS: a certificate record that can also carry the
// platform's objects: the OpenSSL certificate (secCertificate) that trust
// evaluation works on, and a verification context (secTrust). Both are
// owned handles, absent after construction; nothing in the library sets
// them, the caller who has the certificate does.

#include "Halvik/Security/X509v3Certificate.h"

#include <memory>

struct x509_st;
struct x509_store_ctx_st;

namespace Halvik {

class X509v3CertificateIOS : public X509v3Certificate {
public:
    using X509v3Certificate::X509v3Certificate;

    // Takes the OpenSSL objects over (freed with their own free functions).
    static std::shared_ptr<x509_st> adoptCertificate(x509_st* certificate);
    static std::shared_ptr<x509_store_ctx_st> adoptTrust(x509_store_ctx_st* trust);

    std::shared_ptr<x509_store_ctx_st> secTrust;
    std::shared_ptr<x509_st> secCertificate;
};

} // namespace Halvik
