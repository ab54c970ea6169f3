#pragma once
// X509v3Certificate: the record of an X.509 certificate. Fields are set by
// the constructors and never change. The two distinguished-name texts
// join "type=value" pieces with ", ", nothing escaped or quoted.

#include "Halvik/Security/RDN.h"
#include "Halvik/Security/X509KeyDetails.h"
#include "Halvik/Security/X509Validity.h"
#include "Halvik/Security/X509Version.h"
#include "Halvik/Security/X509v3Extension.h"
#include "Halvik/Util/Bytes.h"

#include <optional>
#include <string>
#include <vector>

namespace Halvik {

class X509v3Certificate {
public:
    // Without unique ids and extensions.
    X509v3Certificate(X509Version version, BytesPtr serial, std::string signatureAlgorithm, std::vector<RDN> issuerDN,
                      std::vector<RDN> subjectDN, X509Validity validity, X509KeyDetails publicKey, BytesPtr signature);
    X509v3Certificate(X509Version version, BytesPtr serial, std::string signatureAlgorithm, std::vector<RDN> issuerDN,
                      std::vector<RDN> subjectDN, X509Validity validity, X509KeyDetails publicKey, BytesPtr signature,
                      std::optional<BytesPtr> subjectUniqueId, std::optional<BytesPtr> issuerUniqueId,
                      std::optional<std::vector<X509v3Extension>> extensions);
    virtual ~X509v3Certificate() = default;

    std::string issuerDnString() const;
    std::string subjectDnString() const;

    // The distinguished-name text of any list.
    static std::string dnString(const std::vector<RDN>& dn);

    const X509Version version;
    const BytesPtr serial;
    const std::string signatureAlgorithm;
    const std::vector<RDN> issuerDN;
    const X509Validity validity;
    const std::vector<RDN> subjectDN;
    const X509KeyDetails publicKey;
    const std::optional<BytesPtr> subjectUniqueId;
    const std::optional<BytesPtr> issuerUniqueId;
    const std::optional<std::vector<X509v3Extension>> extensions;
    const BytesPtr signature;
};

} // namespace Halvik
