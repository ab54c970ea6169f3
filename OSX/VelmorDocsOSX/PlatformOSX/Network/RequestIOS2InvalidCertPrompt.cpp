#include "OSX/VelmorDocsOSX/PlatformOSX/Network/RequestIOS2InvalidCertPrompt.h"

#include <fmt/format.h>

RequestIOS2InvalidCertPrompt::RequestIOS2InvalidCertPrompt(TrustChallengePtr challenge,
                                                           const boost::shared_ptr<Server>& server)
    : RequestIOS2TrustPrompt(std::move(challenge), server, {}, SSLCertSummary::Unknown)
{
}

std::string RequestIOS2InvalidCertPrompt::messageTitle() const
{
    return "Invalid Server Identity!";
}

std::string RequestIOS2InvalidCertPrompt::firstLine() const
{
    return fmt::format("The server \"{0}\" has provided an invalid security certificate.", hostname());
}
