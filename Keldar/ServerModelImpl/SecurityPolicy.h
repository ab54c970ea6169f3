#pragma once
// SecurityPolicy: the server's security policy as the storage layer and
// the stored credentials read it. The server session owns the record and hands it out read-only; the
// answers may be asked from any thread.

#include <boost/shared_ptr.hpp>

class SecurityPolicy {
public:
    SecurityPolicy() = default;
    virtual ~SecurityPolicy() = default;
    SecurityPolicy(const SecurityPolicy&) = delete;
    SecurityPolicy& operator=(const SecurityPolicy&) = delete;

    // Whether files of the data key types are stored encrypted; false when
    // the policy does not say.
    virtual bool getAllowDeviceEncryption() const = 0;

    // What the device may keep of a login ("allowCachedCredentials" gates
    // the other three); false when the policy does not say.
    virtual bool isAllowCachedCredentials() const = 0;
    virtual bool isAllowOfflineLogin() const = 0;
    virtual bool getAllowRememberUsername() const = 0;
    virtual bool isAllowAutomaticLogin() const = 0;
};

using SecurityPolicyConstPtr = boost::shared_ptr<const SecurityPolicy>;
