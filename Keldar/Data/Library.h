#pragma once
// Library: the JSON-backed record of one server library, as the browse
// responses and the library-management exchanges carry it. The library's
// JSON object is its only state; every accessor reads or writes a key of it
// under the record's lock, so one record may be shared between threads (a
// sequence of accessors is not atomic).
//
// A missing key reads as the type's default without a word; a key of
// another JSON type reads as the default and is logged by the record.

#include "Keldar/JSON/JsonBackedModelObject.h"
#include "Keldar/JSON/JsonValue.h"
#include "Ostrum/HashCode.h"

#include <boost/shared_ptr.hpp>

namespace ServerModel {
class UserOrGroup;
} // namespace ServerModel

#include <cstdint>
#include <string>
#include <vector>

class Library : public JsonBackedModelObject, public HasHashCode {
public:
    // A record over a new empty object.
    Library();
    // A record over a copy of the object.
    explicit Library(JsonObject object);
    ~Library() override;

    // "id"; 0 when absent.
    std::int64_t getId() const;
    std::string getName() const;
    void setName(const std::string& name);
    std::string getDescription() const;
    void setDescription(const std::string& description);
    // "size": the server's display text of the size, not a number.
    std::string getSize() const;
    // "rawSize": the size in bytes.
    std::int64_t getRawSize() const;
    void setRawSize(std::int64_t bytes);
    void setSizeKnown(bool known);
    // "onThisDevice".
    bool isOnThisDevice() const;
    void setOnThisDevice(bool onThisDevice);
    bool isForcedSync() const;
    void setForcedSync(bool forcedSync);
    bool isAllowNonOwnerToManage() const;
    void setAllowNonOwnerToManage(bool allow);
    // "sharedByCurrentUser" and "sharedWithCurrentUser".
    bool isSharedByThisUser() const;
    bool isSharedWithThisUser() const;
    // Whether "thisUserCanSetForcedSync" is present, whatever its value: the
    // server then decides the right, not the user's role.
    bool isThisUserCanSetForcedSyncSet() const;
    // "thisUserCanSetForcedSync"; false when absent.
    bool isThisUserCanSetForcedSync() const;
    // "thisUserCanEdit" when present, else whether the user owns the
    // library or non-owners may manage it.
    bool isThisUserCanEdit() const;
    // "thisUserIsOwner".
    bool isThisUserIsOwner() const;

    // Each stores an array of {"channelNodeId": id} in the given order:
    // under "libraryChannelNodes" the whole member list, under
    // "libraryChannelNodeAdds" and "libraryChannelNodeDeletes" the changes.
    void setLibraryChannelNodeIds(const std::vector<std::int64_t>& ids);
    void setLibraryChannelNodeAddIds(const std::vector<std::int64_t>& ids);
    void setLibraryChannelNodeDeleteIds(const std::vector<std::int64_t>& ids);

    // --- Shares, the single-node shortcut, size and owner.

    // "shares": an array of {"id": id} in the given order.
    void setShareIds(const std::vector<std::int64_t>& ids);
    // The objects of "shares" in order; other elements are skipped.
    std::vector<boost::shared_ptr<ServerModel::UserOrGroup>> getShares() const;
    // The library holds exactly this one child node; the add and delete
    // lists stay as they are.
    void setNodeId(long long id);
    // "sizeKnown"; true without the key.
    bool isSizeKnown() const;
    // "owner", or "No Owner" when absent or empty.
    std::string getOwner() const;

private:
    bool readFlag(const char* key) const;
    void setChannelNodeArray(const char* key, const std::vector<std::int64_t>& ids);
    // Replaces the key with an array of {idKey: id}, one object per id.
    void setIdObjectArray(const char* key, const char* idKey, const std::vector<std::int64_t>& ids);
};

using LibraryPtr = boost::shared_ptr<Library>;
