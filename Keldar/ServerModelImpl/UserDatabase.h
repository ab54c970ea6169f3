#pragma once
// ServerModel::UserDatabase: the server's user directory (every user and
// group) as the directory request returns it, a record over
// UserDatabaseBase. Like every record it is a view of one JSON object, each
// accessor one locked call on it, so any thread may read it. The searches
// answer from the directory alone, without the server; texts are compared
// after ASCII lower-casing.

#include "Keldar/Generated/ServerModel/GroupDTO.h"
#include "Keldar/Generated/ServerModel/UserDatabaseBase.h"
#include "Keldar/Generated/ServerModel/UserDTO.h"

#include <boost/make_shared.hpp>
#include <boost/shared_ptr.hpp>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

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

    // The users, in directory order, whose first name, last name, user name
    // or e-mail address contains the text (an empty text matches everyone);
    // with a group name only the group's members. A maximum of 0 means no
    // limit.
    std::vector<boost::shared_ptr<UserDTO>> searchUsers(const std::string& text, const std::string& groupName,
                                                        std::size_t maximum) const;
    // The member ids of the first group whose "domain\name" (or name alone,
    // without a domain) equals the text, ignoring case; empty when none does.
    std::vector<std::int64_t> findUsersInGroup(const std::string& groupName) const;
    // The groups, in directory order, whose name contains the text.
    std::vector<boost::shared_ptr<GroupDTO>> searchGroups(const std::string& text, std::size_t maximum) const;
};

using UserDatabasePtr = boost::shared_ptr<UserDatabase>;

} // namespace ServerModel
