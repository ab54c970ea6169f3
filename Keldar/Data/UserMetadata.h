#pragma once
// UserMetadata: the marks the user sets on a node on this device, the
// favourite flag and the pin time, each of which may be absent. The server
// never sends them: the index and the node archive keep them. A plain value
// without a lock; copy it, change the copy and give it back to the node.

#include <boost/optional/optional.hpp>

#include <chrono>
#include <string>

class JsonWrapper;
class LuceneDocReader;
class LuceneDocWriter;

class UserMetadata {
public:
    static const std::wstring FIELD_NAME_FAVOURITE;
    static const std::wstring FIELD_NAME_PINNED_TIME;

    // Favourite present and false, not pinned.
    UserMetadata();
    // A node's server JSON holds no user marks: both stay absent.
    explicit UserMetadata(const JsonWrapper& json);
    // Each value present exactly when its field is in the document.
    explicit UserMetadata(const LuceneDocReader& document);
    UserMetadata(const UserMetadata&) = default;
    UserMetadata& operator=(const UserMetadata&) = default;
    virtual ~UserMetadata();

    // True only when the flag is present and true.
    bool isFavourite() const;
    void setFavourite(bool favourite);
    bool isPinned() const;
    // Milliseconds since the epoch (UTC).
    void setPinnedTime(std::chrono::milliseconds pinnedTime);
    void unpin();
    // The marks as held: absent when never set (or unpinned).
    boost::optional<bool> getFavourite() const { return favourite_; }
    boost::optional<std::chrono::milliseconds> getPinnedTime() const { return pinnedTime_; }

    // The favourite as "true"/"false" and the pin time as a number, each
    // only when present.
    void write(LuceneDocWriter& writer) const;

    // Class version 1: the favourite, then (from version 1) the pin time;
    // defined for the text archives only.
    template <class Archive>
    void serialize(Archive& archive, const unsigned int version);

private:
    boost::optional<bool> favourite_;
    boost::optional<std::chrono::milliseconds> pinnedTime_;
};
