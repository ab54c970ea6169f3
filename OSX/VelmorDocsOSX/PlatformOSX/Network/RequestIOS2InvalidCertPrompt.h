#pragma once
// RequestIOS2InvalidCertPrompt: the prompt for an invalid certificate, with
// no chain description and trust type 0; continue only accepts, saving
// nothing. The trust decision refuses invalid chains without asking, so
// nothing makes this prompt today.

#include "OSX/VelmorDocsOSX/PlatformOSX/Network/RequestIOS2TrustPrompt.h"

class RequestIOS2InvalidCertPrompt : public RequestIOS2TrustPrompt {
public:
    RequestIOS2InvalidCertPrompt(TrustChallengePtr challenge, const boost::shared_ptr<Server>& server);

    std::string messageTitle() const override;

protected:
    std::string firstLine() const override;
    bool showsChain() const override { return false; }
};
