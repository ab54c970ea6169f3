#pragma once
// Archive traits of the legacy configuration readers, for the translation
// units that read them: the newest class version of each, default tracking
// (the server and the policy are archived through shared pointers), not
// exported. The reader refuses a class version above these.
// Read with the checked text input archive only (LegacyArchive.cpp).

#include "Keldar/Data/Legacy/LegacyClientConfig.h"

#include <boost/serialization/version.hpp>

#include <cstdint>

namespace Legacy {

// A count archived as a class of its own (class information at its first
// occurrence in an archive): the minutes of a duration, the milliseconds
// since the epoch of a time point.
class LegacyCount {
public:
    std::int64_t count = 0;

    template <class Archive>
    void serialize(Archive& archive, const unsigned int /*version*/)
    {
        archive & count;
    }
};

} // namespace Legacy

BOOST_CLASS_VERSION(Legacy::LegacyClientConfig, Legacy::LegacyClientConfig::CURRENT_VERSION)
BOOST_CLASS_VERSION(Legacy::LegacyServer, Legacy::LegacyServer::CURRENT_VERSION)
BOOST_CLASS_VERSION(Legacy::LegacyServerAddress, 1)
BOOST_CLASS_VERSION(Legacy::LegacySSLCertSummary, 2)
BOOST_CLASS_VERSION(Legacy::LegacySecurityPolicy, Legacy::LegacySecurityPolicy::CURRENT_VERSION)
BOOST_CLASS_VERSION(Legacy::LegacyExtendedConfiguration, 0)
