/*
 * Fills the certificate record and writes its distinguished names as text. The shorter constructor
 * hands over to the longer one with three absent values, so the members are initialised in one
 * place. Both name methods go through dnString and therefore share one format.
 */
#include "Halvik/Security/X509v3Certificate.h"

namespace Halvik {

X509v3Certificate::X509v3Certificate(X509Version version, BytesPtr serial, std::string signatureAlgorithm,
                                     std::vector<RDN> issuerDN, std::vector<RDN> subjectDN, X509Validity validity,
                                     X509KeyDetails publicKey, BytesPtr signature)
    : X509v3Certificate(version, std::move(serial), std::move(signatureAlgorithm), std::move(issuerDN),
                        std::move(subjectDN), validity, std::move(publicKey), std::move(signature), std::nullopt,
                        std::nullopt, std::nullopt)
{
}

// The list follows the order of declaration in the class, with validity before subjectDN, because
// C++ initialises members in that order whatever is written here. An absent extension list and a
// present but empty one stay distinct.
X509v3Certificate::X509v3Certificate(X509Version version, BytesPtr serial, std::string signatureAlgorithm,
                                     std::vector<RDN> issuerDN, std::vector<RDN> subjectDN, X509Validity validity,
                                     X509KeyDetails publicKey, BytesPtr signature,
                                     std::optional<BytesPtr> subjectUniqueId, std::optional<BytesPtr> issuerUniqueId,
                                     std::optional<std::vector<X509v3Extension>> extensions)
    : version(version)
    , serial(std::move(serial))
    , signatureAlgorithm(std::move(signatureAlgorithm))
    , issuerDN(std::move(issuerDN))
    , validity(validity)
    , subjectDN(std::move(subjectDN))
    , publicKey(std::move(publicKey))
    , subjectUniqueId(std::move(subjectUniqueId))
    , issuerUniqueId(std::move(issuerUniqueId))
    , extensions(std::move(extensions))
    , signature(std::move(signature))
{
}

std::string X509v3Certificate::dnString(const std::vector<RDN>& dn)
{
    std::string text;
    for (std::size_t i = 0; i < dn.size(); ++i) {
        // The separator goes before every element but the first: CN "Example" and O "Test" give
        // "CN=Example, O=Test", and an empty list gives an empty text. A single CN of "A, O=B"
        // reads the same as two elements, so the text is for display and not for parsing back.
        text += (i ? ", " : "") + dn[i].type + "=" + dn[i].value;
    }
    return text;
}

std::string X509v3Certificate::issuerDnString() const
{
    return dnString(issuerDN);
}

std::string X509v3Certificate::subjectDnString() const
{
    return dnString(subjectDN);
}

} // namespace Halvik
