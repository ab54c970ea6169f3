#include "Keldar/Data/UserMetadata.h"

#include "Tarsik/LuceneDocReader.h"
#include "Tarsik/LuceneDocWriter.h"

const std::wstring UserMetadata::FIELD_NAME_FAVOURITE = L"userspecific.metadata.favourite";
const std::wstring UserMetadata::FIELD_NAME_PINNED_TIME = L"userspecific.metadata.pinnedTime";

UserMetadata::UserMetadata()
    : favourite_(false)
{
}

UserMetadata::UserMetadata(const JsonWrapper& /*json*/) {}

UserMetadata::UserMetadata(const LuceneDocReader& document)
{
    document.read(FIELD_NAME_FAVOURITE, favourite_);
    document.read(FIELD_NAME_PINNED_TIME, pinnedTime_);
}

UserMetadata::~UserMetadata() = default;

bool UserMetadata::isFavourite() const
{
    return favourite_.value_or(false);
}

void UserMetadata::setFavourite(bool favourite)
{
    favourite_ = favourite;
}

bool UserMetadata::isPinned() const
{
    return static_cast<bool>(pinnedTime_);
}

void UserMetadata::setPinnedTime(std::chrono::milliseconds pinnedTime)
{
    pinnedTime_ = pinnedTime;
}

void UserMetadata::unpin()
{
    pinnedTime_.reset();
}

void UserMetadata::write(LuceneDocWriter& writer) const
{
    if (favourite_) {
        writer.add(FIELD_NAME_FAVOURITE, *favourite_, true, Lucene::AbstractField::INDEX_NOT_ANALYZED);
    }
    if (pinnedTime_) {
        writer.add(FIELD_NAME_PINNED_TIME, *pinnedTime_, true, Lucene::AbstractField::INDEX_NOT_ANALYZED);
    }
}
