#pragma once
// RequestIOS2CertChangePrompt: the prompt for a certificate that differs
// from the one saved for the server. Continue saves the new leaf with the
// trust type of the path that noticed the change.

#include "OSX/VelmorDocsOSX/PlatformOSX/Network/RequestIOS2TrustPrompt.h"

class RequestIOS2CertChangePrompt : public RequestIOS2TrustPrompt {
public:
    using RequestIOS2TrustPrompt::RequestIOS2TrustPrompt;

    std::string messageTitle() const override;

protected:
    std::string firstLine() const override;
    void remember() override;
};
