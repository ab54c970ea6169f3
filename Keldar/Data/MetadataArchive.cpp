// The archived forms of the metadata classes, instantiated for the text
// archives that the node archive uses.
#include "Keldar/Data/CheckedTextIArchive.h"
#include "Keldar/Data/DeviceInfo.h"
#include "Keldar/Data/MetadataSerialization.h"

#include <boost/archive/text_iarchive.hpp>
#include <boost/archive/text_oarchive.hpp>
#include <boost/serialization/optional.hpp>
#include <boost/serialization/string.hpp>

namespace {

const char* const kTextBearingEdition = "Dunmerelith";

} // namespace

template <class Archive>
void UserMetadata::serialize(Archive& archive, const unsigned int version)
{
    archive & favourite_;
    if (version < 1) {
        return;
    }
    // Archived as a plain count of milliseconds.
    boost::optional<long long> pinnedCount;
    if (pinnedTime_) {
        pinnedCount = static_cast<long long>(pinnedTime_->count());
    }
    archive & pinnedCount;
    if (Archive::is_loading::value) {
        pinnedTime_.reset();
        if (pinnedCount) {
            pinnedTime_ = std::chrono::milliseconds(*pinnedCount);
        }
    }
}

template <class Archive>
void ServerMetadata::serialize(Archive& archive, const unsigned int version)
{
    // Version 0 records hold the text only when written by the edition
    // whose bundle identifier names it; others wrote nothing there.
    if (version >= 1 || DeviceInfo::sharedInstance().getApplicationBundleId().find(kTextBearingEdition)
                            != std::string::npos) {
        archive & json_;
    }
}

template <class Archive>
void Metadata::serialize(Archive& archive, const unsigned int /*version*/)
{
    archive & user_;
    archive & server_;
}

template void UserMetadata::serialize(boost::archive::text_oarchive&, const unsigned int);
template void UserMetadata::serialize(boost::archive::text_iarchive&, const unsigned int);
template void ServerMetadata::serialize(boost::archive::text_oarchive&, const unsigned int);
template void ServerMetadata::serialize(boost::archive::text_iarchive&, const unsigned int);
template void Metadata::serialize(boost::archive::text_oarchive&, const unsigned int);
template void Metadata::serialize(boost::archive::text_iarchive&, const unsigned int);
template void UserMetadata::serialize(CheckedTextIArchive&, const unsigned int);
template void ServerMetadata::serialize(CheckedTextIArchive&, const unsigned int);
template void Metadata::serialize(CheckedTextIArchive&, const unsigned int);
