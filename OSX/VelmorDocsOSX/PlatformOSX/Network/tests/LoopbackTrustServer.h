#pragma once
// A server session for the transport's tests: the loopback server's
// address, no security policy until the test sets one (which the trust
// decision reads as restricted), and the saved certificate kept under
// "SavedCert" of a scratch configuration of its own, which is never written
// to disk. Make it with boost::make_shared.

#include "Keldar/Server/tests/TestServer.h"
#include "Keldar/ServerConfig.h"
#include "Keldar/ServerModelImpl/SecurityPolicy.h"

#include <boost/make_shared.hpp>

#include <string>

namespace VelmorTest {

class LoopbackTrustServer : public TestServer {
public:
    explicit LoopbackTrustServer(const std::string& url)
        : address_(ServerAddress::make(url))
    {
        setConfig(ServerConfig::make(address_));
    }

    ServerAddressPtr getAddress() const override { return address_; }

    SSLCertSummaryPtr getSavedCert() const override { return getConfig()->getSavedCert(); }
    void saveCert(const SSLCertSummaryPtr& cert) override
    {
        getConfig()->setSavedCert(cert);
        ++saveCertCalls;
    }
    void clearSavedCert() override
    {
        getConfig()->setSavedCert({});
        ++clearSavedCertCalls;
    }

    // A policy with the restricted-SSL rules on or off.
    void setRestrictedSSL(bool restricted)
    {
        auto policy = SecurityPolicy::make();
        policy->setRestrictedSSLSecurityPolicy(restricted);
        securityPolicy = policy;
    }

private:
    const ServerAddressPtr address_;
};

} // namespace VelmorTest
