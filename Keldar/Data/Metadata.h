#pragma once
// Metadata: the part of a node's record that is neither its identity nor its
// core fields: the user's marks (UserMetadata) and the server's metadata
// object (ServerMetadata). Built from the same source as its node (nothing,
// the server's node JSON, or an index document), stored in the node archive
// and written into the node's index document. A copyable value without a
// lock; it follows its node's rules.

#include "Keldar/Data/ServerMetadata.h"
#include "Keldar/Data/UserMetadata.h"

class Metadata {
public:
    // The user part default-made (favourite false), the server part empty.
    Metadata();
    // The user part with no values, the server part from the JSON.
    explicit Metadata(const JsonWrapper& json);
    explicit Metadata(const LuceneDocReader& document);
    Metadata(const Metadata&) = default;
    Metadata& operator=(const Metadata&) = default;
    virtual ~Metadata();

    UserMetadata& getUserMetadata() { return user_; }
    const UserMetadata& getUserMetadata() const { return user_; }
    ServerMetadata& getServerMetadata() { return server_; }
    const ServerMetadata& getServerMetadata() const { return server_; }
    // Both user values with their presence; the server part is untouched.
    void setUserMetadata(const UserMetadata& user);

    // The user part's fields, then the server part's.
    void write(LuceneDocWriter& writer) const;

    // Class version 0: the user part, then the server part. Defined for the
    // text archives only.
    template <class Archive>
    void serialize(Archive& archive, const unsigned int version);

private:
    UserMetadata user_;
    ServerMetadata server_;
};
