/*
 * Forwards construction and index writing to the user part and the server part, so both are filled
 * from the same source, user part first.
 */
#include "Keldar/Data/Metadata.h"

Metadata::Metadata() = default;

Metadata::Metadata(const JsonWrapper& json)
    : user_(json)
    , server_(json)
{
}

Metadata::Metadata(const LuceneDocReader& document)
    : user_(document)
    , server_(document)
{
}

Metadata::~Metadata() = default;

void Metadata::setUserMetadata(const UserMetadata& user)
{
    user_ = user;
}

void Metadata::write(LuceneDocWriter& writer) const
{
    user_.write(writer);
    server_.write(writer);
}
