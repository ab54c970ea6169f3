#include "Halvik/iOS/PlatformIOS/CertificateServiceIOS.h"

#include "Halvik/Security/CertificateError.h"
#include "Halvik/Util/Log.h"
#include "Halvik/iOS/PlatformIOS/X509v3CertificateIOS.h"

#include <openssl/err.h>
#include <openssl/x509.h>
#include <openssl/x509_vfy.h>

#include <climits>
#include <optional>

namespace Halvik {
namespace {

struct StoreFree {
    void operator()(X509_STORE* store) const { X509_STORE_free(store); }
};
struct ContextFree {
    void operator()(X509_STORE_CTX* context) const { X509_STORE_CTX_free(context); }
};
struct StackFree {
    void operator()(STACK_OF(X509) * stack) const { sk_X509_free(stack); }
};

TrustLevel levelOf(int error)
{
    switch (error) {
    case X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT:
    case X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT_LOCALLY:
    case X509_V_ERR_UNABLE_TO_VERIFY_LEAF_SIGNATURE:
    case X509_V_ERR_DEPTH_ZERO_SELF_SIGNED_CERT:
    case X509_V_ERR_SELF_SIGNED_CERT_IN_CHAIN:
    case X509_V_ERR_CERT_HAS_EXPIRED:
    case X509_V_ERR_CERT_NOT_YET_VALID:
        return TrustLevel::notTrustedAskUser;
    case X509_V_ERR_CERT_SIGNATURE_FAILURE:
    case X509_V_ERR_UNABLE_TO_DECRYPT_CERT_SIGNATURE:
    case X509_V_ERR_UNABLE_TO_DECODE_ISSUER_PUBLIC_KEY:
    case X509_V_ERR_NO_ISSUER_PUBLIC_KEY:
    case X509_V_ERR_SIGNATURE_ALGORITHM_MISMATCH:
    case X509_V_ERR_CERT_REVOKED:
    case X509_V_ERR_ERROR_IN_CERT_NOT_BEFORE_FIELD:
    case X509_V_ERR_ERROR_IN_CERT_NOT_AFTER_FIELD:
    case X509_V_ERR_INVALID_EXTENSION:
    case X509_V_ERR_UNHANDLED_CRITICAL_EXTENSION:
    case X509_V_ERR_UNSUPPORTED_CONSTRAINT_TYPE:
    case X509_V_ERR_UNSUPPORTED_CONSTRAINT_SYNTAX:
    case X509_V_ERR_UNSUPPORTED_NAME_SYNTAX:
    case X509_V_ERR_UNSUPPORTED_EXTENSION_FEATURE:
    case X509_V_ERR_UNSUPPORTED_SIGNATURE_ALGORITHM:
    case X509_V_ERR_INVALID_CA:
    case X509_V_ERR_INVALID_NON_CA:
    case X509_V_ERR_KEYUSAGE_NO_CERTSIGN:
    case X509_V_ERR_PATH_LENGTH_EXCEEDED:
    case X509_V_ERR_PROXY_PATH_LENGTH_EXCEEDED:
    case X509_V_ERR_EE_KEY_TOO_SMALL:
    case X509_V_ERR_CA_KEY_TOO_SMALL:
    case X509_V_ERR_CA_MD_TOO_WEAK:
    case X509_V_ERR_CERT_REJECTED:
    case X509_V_ERR_CERT_UNTRUSTED:
        return TrustLevel::notTrustedFatal;
    default:
        return TrustLevel::error;
    }
}

// OpenSSL's own account of the failure that just happened.
ErrorValue openSslError(const std::string& what)
{
    const unsigned long code = ERR_get_error();
    char reason[256] = "no further detail";
    if (code) {
        ERR_error_string_n(code, reason, sizeof reason);
    }
    ERR_clear_error();
    return std::make_exception_ptr(BaseError(what + ": " + reason));
}

std::string subjectOf(X509* certificate)
{
    if (!certificate) {
        return "(none)";
    }
    char* line = X509_NAME_oneline(X509_get_subject_name(certificate), nullptr, 0);
    std::string subject = line ? line : "";
    OPENSSL_free(line);
    return subject;
}

} // namespace

std::shared_ptr<X509v3Certificate> CertificateServiceIOS::readCertificate(const Bytes&)
{
    throw BaseError("readCertificate is broken on OSX");
}

std::shared_ptr<x509_st> CertificateServiceIOS::makeSecCertificate(const Bytes& bytes)
{
    const ByteArray& der = bytes.byteArray();
    if (der.empty() || der.size() > static_cast<std::size_t>(LONG_MAX)) {
        throw UnableToDeSerializeCertificateData();
    }
    const unsigned char* cursor = der.data();
    X509* certificate = d2i_X509(nullptr, &cursor, static_cast<long>(der.size()));
    auto owned = X509v3CertificateIOS::adoptCertificate(certificate);
    if (!certificate || cursor != der.data() + der.size()) {
        ERR_clear_error();
        throw UnableToDeSerializeCertificateData();
    }
    return owned;
}

std::vector<std::shared_ptr<x509_st>> CertificateServiceIOS::makeArrayOfSecCerts(const std::vector<BytesPtr>& list)
{
    std::vector<std::shared_ptr<x509_st>> certificates;
    certificates.reserve(list.size());
    for (const BytesPtr& bytes : list) {
        if (!bytes) {
            throw UnableToDeSerializeCertificateData();
        }
        certificates.push_back(makeSecCertificate(*bytes));
    }
    return certificates;
}

TrustEvaluationResult CertificateServiceIOS::evaluateTrust(const X509v3Certificate& certificate,
                                                           const std::vector<BytesPtr>& chain,
                                                           const std::vector<BytesPtr>& trustedAnchors)
{
    const auto* platform = dynamic_cast<const X509v3CertificateIOS*>(&certificate);
    if (!platform || !platform->secCertificate) {
        return TrustEvaluationResult(TrustLevel::error, "No underlying certificate present");
    }
    // Each list's certificates, or absent after logging the decoder's refusal.
    const SourceLocation here = SourceLocation::current();
    const auto decode = [&](const std::vector<BytesPtr>& list,
                            const char* failure) -> std::optional<std::vector<std::shared_ptr<x509_st>>> {
        try {
            return makeArrayOfSecCerts(list);
        } catch (...) {
            Log::error(failure, std::current_exception(), here);
            return std::nullopt;
        }
    };
    const auto anchors = decode(trustedAnchors, "Could not parse anchor certificate");
    if (!anchors) {
        return TrustEvaluationResult(TrustLevel::error, "Could not parse anchor certificate");
    }
    const auto intermediates = decode(chain, "Could not parse chain certificate");
    if (!intermediates) {
        return TrustEvaluationResult(TrustLevel::error, "Could not parse chain certificate");
    }

    const TrustEvaluationResult cannotEvaluate(TrustLevel::error, "Could not evaluate trust of certificate");
    std::unique_ptr<X509_STORE, StoreFree> store(X509_STORE_new());
    std::unique_ptr<STACK_OF(X509), StackFree> untrusted(sk_X509_new_null());
    std::unique_ptr<X509_STORE_CTX, ContextFree> context(X509_STORE_CTX_new());
    if (!store || !untrusted || !context || X509_STORE_set_default_paths(store.get()) != 1) {
        Log::error("Error creating trust", openSslError("No verification store"));
        return cannotEvaluate;
    }
    for (const auto& anchor : *anchors) {
        if (X509_STORE_add_cert(store.get(), anchor.get()) != 1) {
            Log::error("Error creating trust", openSslError("Could not add an anchor"));
            return cannotEvaluate;
        }
    }
    for (const auto& intermediate : *intermediates) {
        if (!sk_X509_push(untrusted.get(), intermediate.get())) {
            Log::error("Error creating trust", openSslError("Could not add a chain certificate"));
            return cannotEvaluate;
        }
    }
    if (X509_STORE_CTX_init(context.get(), store.get(), platform->secCertificate.get(), untrusted.get()) != 1) {
        Log::error("Error creating trust", openSslError("No verification context"));
        return cannotEvaluate;
    }

    const int verified = X509_verify_cert(context.get());
    const int error = X509_STORE_CTX_get_error(context.get());
    ERR_clear_error();
    if (verified == 1) {
        return TrustEvaluationResult(TrustLevel::trusted);
    }
    const int depth = X509_STORE_CTX_get_error_depth(context.get());
    Log::debug([&] {
        return "Trust evaluation failed: error " + std::to_string(error) + " at depth " + std::to_string(depth)
               + ", subject " + subjectOf(X509_STORE_CTX_get_current_cert(context.get()));
    });
    const TrustLevel level = verified < 0 ? TrustLevel::error : levelOf(error);
    return TrustEvaluationResult(level, std::string(X509_verify_cert_error_string(error)));
}

} // namespace Halvik
