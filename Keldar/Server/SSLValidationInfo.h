#pragma once
// SSLValidationInfo: what the platform's evaluation of one server
// certificate chain found: the leaf's summary (carrying the chain's trust
// type) and the summaries of the certificates that signed it, in chain
// order. Filled by one thread before it is shared; read-only afterwards.

#include "Keldar/Server/SSLCertSummary.h"

#include <boost/shared_ptr.hpp>

#include <functional>
#include <string>
#include <vector>

class SSLValidationInfo {
public:
    explicit SSLValidationInfo(SSLCertSummaryPtr leaf);
    virtual ~SSLValidationInfo();

    // Appends the next certificate of the chain after the leaf.
    void addSigner(const SSLCertSummaryPtr& signer);
    const SSLCertSummaryPtr& getLeaf() const { return leaf_; }
    const std::vector<SSLCertSummaryPtr>& getSigners() const { return signers_; }

    // No signers, and the leaf's issuer is not empty and equals its subject.
    bool selfSigned() const;
    // The text the user is shown about the chain: the leaf's name, its
    // signers (without any, the leaf's issuer) and the leaf's fingerprint,
    // each certificate field as `shown` turns it into text (unchanged
    // without one).
    std::string description(const std::function<std::string(const std::string&)>& shown = {}) const;

private:
    SSLCertSummaryPtr leaf_;
    std::vector<SSLCertSummaryPtr> signers_;
};

using SSLValidationInfoPtr = boost::shared_ptr<SSLValidationInfo>;
