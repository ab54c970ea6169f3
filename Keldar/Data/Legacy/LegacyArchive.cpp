// The archived form of the legacy configuration records, read with the
// checked text input archive. Each routine reads the members of the class version
// the archive states, in order; members of later versions keep the values
// the record starts with.
#include "Keldar/Data/Legacy/LegacySerialization.h"

#include "Keldar/Data/CheckedTextIArchive.h"
#include <boost/serialization/optional.hpp>
#include <boost/serialization/shared_ptr.hpp>
#include <boost/serialization/string.hpp>

namespace {

template <class Archive>
void readMinutes(Archive& archive, Legacy::LegacySecurityPolicy::Minutes& minutes)
{
    Legacy::LegacyCount count;
    archive & count;
    minutes = Legacy::LegacySecurityPolicy::Minutes(count.count);
}

} // namespace

namespace Legacy {

template <class Archive>
void LegacyClientConfig::serialize(Archive& archive, const unsigned int version)
{
    archive & server;
    if (version >= 1) {
        archive & ignoredText1;
        archive & ignoredText2;
    }
}

template <class Archive>
void LegacyServer::serialize(Archive& archive, const unsigned int version)
{
    classVersion = version;
    archive & name;
    if (version >= ADDRESS_RECORD_VERSION) {
        archive & address;
    } else {
        archive & addressText;
    }
    archive & databaseID;
    if (version >= SCHEDULED_SYNC_VERSION) {
        archive & scheduledSyncEnabled;
    }
    if (version == 0) {
        return;
    }
    archive & securityPolicy;
    if (version >= SAVED_CERT_VERSION) {
        archive & savedCert;
    }
    if (version >= SERVER_VERSION_VERSION) {
        archive & serverVersion;
    }
}

template <class Archive>
void LegacyServerAddress::serialize(Archive& archive, const unsigned int version)
{
    archive & host;
    archive & port;
    if (version >= 1) {
        archive & path;
    }
}

template <class Archive>
void LegacySSLCertSummary::serialize(Archive& archive, const unsigned int version)
{
    archive & name;
    archive & fingerprint;
    if (version >= 1) {
        archive & trustType;
    }
    if (version >= 2) {
        archive & issuer;
        archive & subject;
    }
}

template <class Archive>
void LegacySecurityPolicy::serialize(Archive& archive, const unsigned int version)
{
    classVersion = version;
    archive & allowCachedCredentials;
    archive & allowOfflineLogin;
    archive & allowAutomaticLogin;
    archive & allowOpenIn;
    archive & allowEmail;
    archive & allowAuditLogging;
    archive & allowLocationServicesDisabling;
    archive & serverPolicy;
    archive & allowDeviceEncryption;
    if (version >= 1) {
        archive & ignoredFlag;
    }
    if (carries(RESTRICTED_SSL_VERSION)) {
        archive & restrictedSSLSecurityPolicy;
    }
    if (carries(BACKGROUND_LOGOUT_VERSION)) {
        readMinutes(archive, backgroundLogoutTime);
    }
    if (carries(EXTENDED_CONFIGURATION_VERSION)) {
        archive & extendedConfiguration;
        archive & ignoredText;
    }
    if (carries(TWO_WAY_SYNC_VERSION)) {
        archive & allowTwoWaySync;
    }
    if (carries(SERVER_BROWSE_VERSION)) {
        archive & allowServerBrowse;
    }
    if (carries(URL_EXCHANGE_AND_PRINT_VERSION)) {
        archive & allowURLDocumentExchange;
        archive & allowPrint;
    }
    if (carries(CHECKIN_VERSION)) {
        readMinutes(archive, requiredCheckinTime);
    }
    if (carries(WEBSOCKETS_VERSION)) {
        archive & allowWebsockets;
    }
    if (carries(LOCATION_DATA_VERSION)) {
        archive & allowLocationDataCollection;
    }
}

template <class Archive>
void LegacyExtendedConfiguration::serialize(Archive& archive, const unsigned int /*version*/)
{
    archive & json;
}

template void LegacyClientConfig::serialize(CheckedTextIArchive&, unsigned int);
template void LegacyServer::serialize(CheckedTextIArchive&, unsigned int);
template void LegacyServerAddress::serialize(CheckedTextIArchive&, unsigned int);
template void LegacySSLCertSummary::serialize(CheckedTextIArchive&, unsigned int);
template void LegacySecurityPolicy::serialize(CheckedTextIArchive&, unsigned int);
template void LegacyExtendedConfiguration::serialize(CheckedTextIArchive&, unsigned int);

} // namespace Legacy
