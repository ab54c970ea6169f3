/*
 * Keeps what was found about one certificate chain and words it for the user. selfSigned picks
 * which of the two texts description builds, and the signers must be added before either is asked.
 */
#include "Keldar/Server/SSLValidationInfo.h"

#include <utility>

SSLValidationInfo::SSLValidationInfo(SSLCertSummaryPtr leaf) : leaf_(std::move(leaf)) {}

SSLValidationInfo::~SSLValidationInfo() = default;

void SSLValidationInfo::addSigner(const SSLCertSummaryPtr& signer)
{
    signers_.push_back(signer);
}

bool SSLValidationInfo::selfSigned() const
{
    if (!signers_.empty())
        return false;
    const std::string issuer = leaf_->getIssuer();
    // Two empty names would compare equal, so an empty issuer is ruled out first.
    return !issuer.empty() && issuer == leaf_->getSubject();
}

std::string SSLValidationInfo::description(const std::function<std::string(const std::string&)>& shown) const
{
    // Calling an empty std::function throws, so without one the text passes unchanged. The
    // captured reference is good only during this call.
    const auto field = [&shown](const std::string& text) { return shown ? shown(text) : text; };
    if (selfSigned())
        return "Self-signed certificate for " + field(leaf_->getName()) + "\n\nFingerprint:\n"
               + field(leaf_->getFingerprint());
    std::string text = "Certificate for " + field(leaf_->getName()) + ".\nSigned by:\n";
    for (const SSLCertSummaryPtr& signer : signers_)
        text += "\t" + field(signer->getName());
    // A chain that could not be built past the leaf (its issuer unknown
    // here) still names who signed it: the leaf's own issuer.
    if (signers_.empty() && !leaf_->getIssuer().empty())
        text += "\t" + field(leaf_->getIssuer());
    return text + "\n\nFingerprint:\n" + field(leaf_->getFingerprint());
}
