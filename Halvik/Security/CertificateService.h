#pragma once
// CertificateService: certificate records and the decision whether a
// certificate with its chain is trusted by the system's trust store plus
// anchors the caller gives. evaluateTrust never throws: every problem is a
// result of level error.

#include "Halvik/Security/TrustEvaluationResult.h"
#include "Halvik/Security/X509v3Certificate.h"
#include "Halvik/Util/Bytes.h"

#include <memory>
#include <vector>

namespace Halvik {

class CertificateService {
public:
    virtual ~CertificateService() = default;

    virtual std::shared_ptr<X509v3Certificate> readCertificate(const Bytes& bytes) = 0;
    // The chain and the anchors are DER certificates, the chain in the
    // caller's order.
    virtual TrustEvaluationResult evaluateTrust(const X509v3Certificate& certificate,
                                                const std::vector<BytesPtr>& chain,
                                                const std::vector<BytesPtr>& trustedAnchors)
        = 0;
};

using CertificateServicePtr = std::shared_ptr<CertificateService>;

} // namespace Halvik
