#pragma once
// ServerModel::UserDatabase: the server's user directory (every user and
// group) as the directory request returns it, a record over
// UserDatabaseBase. Like every record it is a view of one JSON object, each
// accessor one locked call on it, so any thread may read it.

#include "Keldar/Generated/ServerModel/UserDatabaseBase.h"

#include <boost/make_shared.hpp>
#include <boost/shared_ptr.hpp>

namespace ServerModel {

class UserDatabase : public UserDatabaseBase {
public:
    UserDatabase() = default;
    explicit UserDatabase(const boost::shared_ptr<JsonWrapper>& wrapper) : UserDatabaseBase(wrapper) {}

    // An empty directory.
    static boost::shared_ptr<UserDatabase> make() { return boost::make_shared<UserDatabase>(); }
    // A directory over the wrapper's object, shared, not copied.
    static boost::shared_ptr<UserDatabase> make(const boost::shared_ptr<JsonWrapper>& wrapper)
    {
        return boost::make_shared<UserDatabase>(wrapper);
    }
};

using UserDatabasePtr = boost::shared_ptr<UserDatabase>;

} // namespace ServerModel
