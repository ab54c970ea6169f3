#include "OSX/VelmorDocsOSX/PlatformOSX/Data/UnavailableKeychain.h"

namespace {

void reportUnavailable(KeychainAccess::Error* error)
{
    if (error) {
        error->code = KeychainAccess::NotAvailable;
        error->message = "No secret store in testing mode";
    }
}

} // namespace

bool UnavailableKeychain::storeKey(const std::string&, const std::string&, const std::string&, Error* error)
{
    reportUnavailable(error);
    return false;
}

std::optional<std::string> UnavailableKeychain::getKey(const std::string&, const std::string&, Error* error)
{
    reportUnavailable(error);
    return std::nullopt;
}

bool UnavailableKeychain::deleteKey(const std::string&, const std::string&, Error* error)
{
    reportUnavailable(error);
    return false;
}
