#include "Keldar/Server/UserList.h"

#include <boost/make_shared.hpp>

#include <utility>

UserList::UserList(const boost::shared_ptr<Server>& server, std::string filterText)
    : server_(server)
    , filterText_(std::move(filterText))
{
}

UserList::~UserList() = default;

boost::shared_ptr<UserList> UserList::make(const boost::shared_ptr<Server>& server, std::string filterText)
{
    return boost::make_shared<UserList>(server, std::move(filterText));
}

bool UserList::isTooManyToReturnAll() const
{
    return getBool("tooManyToReturnAll");
}

std::vector<ServerModel::UserOrGroupPtr> UserList::getFlatList() const
{
    Guard guard(*this);
    return flatList_;
}

void UserList::listResponse(const ServerModel::UserAndGroupSearchResponsePtr& response)
{
    if (!response)
        return;
    JsonObject reply = response->getRawObjectCopy();
    std::vector<ServerModel::UserOrGroupPtr> rows;
    if (isFiltered())
        rows = response->getList();
    {
        Guard guard(*this);
        replaceObject(std::move(reply));
        flatList_ = std::move(rows);
    }
    waitingForData_ = false;
}
