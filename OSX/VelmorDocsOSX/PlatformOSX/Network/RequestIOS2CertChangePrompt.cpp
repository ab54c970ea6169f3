/*
 * Words the prompt for a changed certificate; remember() stamps the new leaf with the prompt's
 * trust type and then hands over to the base class.
 */
#include "OSX/VelmorDocsOSX/PlatformOSX/Network/RequestIOS2CertChangePrompt.h"

#include "Keldar/Server/SSLValidationInfo.h"

#include <fmt/format.h>

std::string RequestIOS2CertChangePrompt::messageTitle() const
{
    return "Server Identity Has Changed";
}

std::string RequestIOS2CertChangePrompt::firstLine() const
{
    if (trustType() == SSLCertSummary::Untrusted)
        return fmt::format("The identity of \"{0}\" has changed to an untrusted certificate.", hostname());
    return fmt::format("The identity of \"{0}\" has changed.", hostname());
}

void RequestIOS2CertChangePrompt::remember()
{
    // Must come before the base call; without a validation info there is no leaf to mark.
    if (validationInfo())
        validationInfo()->getLeaf()->setTrustType(trustType());
    RequestIOS2TrustPrompt::remember();
}
