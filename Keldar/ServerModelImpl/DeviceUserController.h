#pragma once
// ServerModel::DeviceUserController: the user controller the server session
// makes, the generated directory and search endpoints plus user lists for a
// search text and a cached list of all users and groups for the library
// editor. getAllUsers sends one search and keeps its list (even when that
// search fails) until clearCachedUsers. The cache slot is an AtomicPtr, so
// any thread may call; two first calls racing may each send a search, and
// the list of the later one stays cached.

#include "Keldar/Generated/ServerModel/DeviceUserControllerBase.h"
#include "Keldar/Server/UserList.h"
#include "Ostrum/AtomicPtr.h"

#include <boost/shared_ptr.hpp>

#include <string>

namespace ServerModel {

class DeviceUserController : public DeviceUserControllerBase {
public:
    explicit DeviceUserController(const boost::shared_ptr<::Server>& server);
    virtual ~DeviceUserController();

    // The cached list of all users and groups, made on the first call; empty
    // once the server is gone (the cache then stays as it was).
    UserListPtr getAllUsers();
    // A new list for the text, waiting for the search sent for it at
    // priority 3; the reply fills it. Empty once the server is gone.
    UserListPtr getUserList(const std::string& searchText, bool getAll);
    // The next getAllUsers sends a new search.
    void clearCachedUsers();

private:
    Zyr::AtomicPtr<UserList> cachedUsers_;
};

using DeviceUserControllerPtr = boost::shared_ptr<DeviceUserController>;

} // namespace ServerModel
