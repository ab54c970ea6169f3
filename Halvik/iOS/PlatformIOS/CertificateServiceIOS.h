#pragma once
// CertificateServiceIOS: trust evaluation over OpenSSL 3. A certificate is
// verified with X509_verify_cert against a store of the system's anchors
// (X509_STORE_set_default_paths) plus the caller's anchors, which are added
// and never replace the system's, with the chain as untrusted
// intermediates. The evaluation checks no host name and no purpose, so no
// TLS decision may rest on it alone.
//
// Verification errors map to levels: an unknown or unreachable issuer, a
// self-signed certificate, one expired or not yet valid are
// notTrustedAskUser; a bad signature, a revoked, malformed or unsupported
// certificate, an invalid CA or an exceeded path length are
// notTrustedFatal; anything else is error. The message is OpenSSL's text
// of the verification error. Linux has no per-user trust settings, so
// trustedByUser and trustDeniedByUser never occur.
//
// No state besides the constants: any thread, each evaluation with its own
// store and context.

#include "Halvik/Security/CertificateService.h"

#include <memory>
#include <vector>

struct x509_st;

namespace Halvik {

class CertificateServiceIOS : public CertificateService {
public:
    // Positions in a certificate's outer DER sequence.
    static constexpr int certificateOffsetTbsCert = 0;
    static constexpr int certificateOffsetSigAlgorithm = 1;
    static constexpr int certificateOffsetSignature = 2;

    // Always throws BaseError "readCertificate is broken on OSX".
    std::shared_ptr<X509v3Certificate> readCertificate(const Bytes& bytes) override;
    TrustEvaluationResult evaluateTrust(const X509v3Certificate& certificate, const std::vector<BytesPtr>& chain,
                                        const std::vector<BytesPtr>& trustedAnchors) override;

    // One DER certificate, which must take up all the bytes; throws
    // UnableToDeSerializeCertificateData otherwise.
    std::shared_ptr<x509_st> makeSecCertificate(const Bytes& bytes);
    // The same for each, in order; the first refusal ends it.
    std::vector<std::shared_ptr<x509_st>> makeArrayOfSecCerts(const std::vector<BytesPtr>& list);
};

} // namespace Halvik
