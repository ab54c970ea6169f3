/*
 * Wraps raw OpenSSL objects in shared pointers whose deleters are OpenSSL's own free functions, so
 * the caller must not free them again.
 */
#include "Halvik/iOS/PlatformIOS/X509v3CertificateIOS.h"

#include <openssl/x509.h>
#include <openssl/x509_vfy.h>

namespace Halvik {

std::shared_ptr<x509_st> X509v3CertificateIOS::adoptCertificate(x509_st* certificate)
{
    return std::shared_ptr<x509_st>(certificate, X509_free);
}

std::shared_ptr<x509_store_ctx_st> X509v3CertificateIOS::adoptTrust(x509_store_ctx_st* trust)
{
    return std::shared_ptr<x509_store_ctx_st>(trust, X509_STORE_CTX_free);
}

} // namespace Halvik
