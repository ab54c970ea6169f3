/*
 * Loads the pinned certificates from the settings file and looks one up for a connection's leaf
 * and host. Loading checks who may write the file before reading it, and a file that fails a check
 * gives an empty list, with which match finds nothing. The list does not change after loading, so
 * lookups need no lock.
 */
#include "OSX/VelmorDocsOSX/PlatformOSX/Network/DemoCertPins.h"

#include "OSX/VelmorDocsOSX/PlatformOSX/Data/DataPaths.h"
#include "Ostrum/Debug/Channel.h"

#include <boost/make_shared.hpp>

#include <nlohmann/json.hpp>

#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

namespace {

const char* const kDemoCertPinsChannel = "RequestIOS2";

// A missing key and a value that is not a string both come back empty, so a Name of 42 counts as
// no name.
std::string pinText(const nlohmann::json& pin, const std::string& key)
{
    const auto found = pin.find(key);
    return found != pin.end() && found->is_string() ? found->get<std::string>() : std::string();
}

} // namespace

const DemoCertPins& DemoCertPins::sharedInstance()
{
    static const DemoCertPins pins = readFrom(DataPaths::getBundlePath() / FILE_NAME);
    return pins;
}

DemoCertPins DemoCertPins::readFrom(const boost::filesystem::path& file)
{
    DemoCertPins result;
    struct stat st {};
    if (::stat(file.c_str(), &st) != 0)
        return result;
    // A pin lets a certificate in without asking: only root or this user
    // may be able to set one.
    if ((st.st_mode & (S_IWGRP | S_IWOTH)) != 0 || (st.st_uid != 0 && st.st_uid != ::geteuid())) {
        ZYR_ERROR(kDemoCertPinsChannel, "The certificate pins {0} may be changed by other users; they are not used",
                  file.string());
        return result;
    }
    std::ifstream in(file.string(), std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    // With exceptions off, malformed text gives a discarded value, which is not an object and so
    // is refused below.
    const nlohmann::json settings = nlohmann::json::parse(text.str(), nullptr, false);
    const auto pins = settings.is_object() ? settings.find("pins") : settings.end();
    if (!settings.is_object() || pins == settings.end() || !pins->is_array()) {
        ZYR_ERROR(kDemoCertPinsChannel, "The certificate pins {0} are not readable; none are used", file.string());
        return result;
    }
    for (const nlohmann::json& pin : *pins) {
        // Only the name and fingerprint are required. An incomplete entry is skipped alone and the
        // rest still load.
        if (!pin.is_object() || pinText(pin, SSLCertSummary::NAME).empty()
            || pinText(pin, SSLCertSummary::FINGERPRINT).empty())
            continue;
        result.pins_.push_back(boost::make_shared<SSLCertSummary>(
            pinText(pin, SSLCertSummary::NAME), pinText(pin, SSLCertSummary::FINGERPRINT),
            pinText(pin, SSLCertSummary::ISSUER), pinText(pin, SSLCertSummary::SUBJECT)));
    }
    return result;
}

SSLCertSummaryPtr DemoCertPins::match(const SSLCertSummary& leaf, const std::string& host) const
{
    for (const SSLCertSummaryPtr& pin : pins_)
        if (*pin == leaf && pin->getName() == host)
            return pin;
    return {};
}
