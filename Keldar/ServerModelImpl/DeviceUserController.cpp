#include "Keldar/ServerModelImpl/DeviceUserController.h"

#include "Keldar/Generated/ServerModel/UserAndGroupSearchRequest.h"
#include "Ostrum/Debug/Channel.h"

namespace ServerModel {

DeviceUserController::DeviceUserController(const boost::shared_ptr<::Server>& server)
    : DeviceUserControllerBase(server)
{
}

DeviceUserController::~DeviceUserController() = default;

UserListPtr DeviceUserController::getAllUsers()
{
    if (!getServer())
        return UserListPtr();
    UserListPtr list = cachedUsers_.get();
    if (!list) {
        list = getUserList(std::string(), true);
        cachedUsers_ = list;
    }
    return list;
}

UserListPtr DeviceUserController::getUserList(const std::string& searchText, bool getAll)
{
    const boost::shared_ptr<::Server> server = getServer();
    if (!server)
        return UserListPtr();
    UserListPtr list = UserList::make(server, searchText);

    UserAndGroupSearchRequestPtr search = UserAndGroupSearchRequest::make();
    search->setGetAll(getAll);
    search->setSearchTerm(searchText);

    const RequestPtr request = getUserSearch(
        search, [list](const UserAndGroupSearchResponsePtr& response) { list->listResponse(response); },
        [](const RequestPtr& failed) {
            ZYR_ERROR("DeviceUserController", "Failed to get list of users from server: {0}",
                      static_cast<const void*>(failed.get()));
        },
        RequestPriority::Normal, true);
    ZYR_DEBUG("Server", "Sending users request {0} for userlist {1}", static_cast<const void*>(request.get()),
              static_cast<const void*>(list.get()));
    return list;
}

void DeviceUserController::clearCachedUsers()
{
    cachedUsers_.reset();
}

} // namespace ServerModel
