#include "Keldar/Server/UserList.h"

#include "Keldar/Server/Server.h"
#include "Keldar/ServerModelImpl/DeviceUserController.h"
#include "Halvik/Util/StringExtensions.h"
#include "Ostrum/EventBus.h"

#include <boost/make_shared.hpp>
#include <boost/pointer_cast.hpp>

#include <utility>

UserList::UserList(const boost::shared_ptr<Server>& server, std::string filterText)
    : HasServerRef(server)
    , filterText_(std::move(filterText))
{
}

UserList::UserList(const boost::shared_ptr<Server>& server, std::string filterText,
                   std::vector<ServerModel::UserOrGroupPtr> items)
    : HasServerRef(server)
    , filterText_(std::move(filterText))
    , flatList_(std::move(items))
    , waitingForData_(false)
{
}

UserList::~UserList() = default;

boost::shared_ptr<UserList> UserList::make(const boost::shared_ptr<Server>& server, std::string filterText)
{
    return boost::make_shared<UserList>(server, std::move(filterText));
}

bool UserList::isSectioned() const
{
    return !isFiltered() && getSubObject("sections");
}

bool UserList::isTooManyToReturnAll() const
{
    return getBool("tooManyToReturnAll");
}

bool UserList::isFlatListEmpty() const
{
    Guard guard(*this);
    return flatList_.empty();
}

std::vector<ServerModel::UserOrGroupPtr> UserList::getFlatList() const
{
    Guard guard(*this);
    return flatList_;
}

JsonWrapperPtr UserList::getSectionsJson() const
{
    return getSubObject("sections");
}

std::vector<std::string> UserList::getSectionTitles() const
{
    Guard guard(*this);
    if (sectionTitles_.empty()) {
        if (const JsonWrapperPtr sections = getSectionsJson()) {
            sectionTitles_ = sections->keyset();
        }
    }
    return sectionTitles_;
}

int UserList::getNumberOfSections() const
{
    return isSectioned() ? static_cast<int>(getSectionTitles().size()) : 1;
}

std::string UserList::getTitleForSection(int section) const
{
    if (!isSectioned()) {
        return std::string();
    }
    const std::vector<std::string> titles = getSectionTitles();
    if (section < 0 || section >= static_cast<int>(titles.size())) {
        return std::string();
    }
    return titles[static_cast<std::size_t>(section)];
}

int UserList::getNumberOfRowsInSection(int section) const
{
    if (!isSectioned()) {
        Guard guard(*this);
        return static_cast<int>(flatList_.size());
    }
    const std::string title = getTitleForSection(section);
    return title.empty() ? 0 : getNumberOfRowsInSection(title);
}

int UserList::getNumberOfRowsInSection(const std::string& title) const
{
    if (!isSectioned()) {
        return 0;
    }
    Guard guard(*this);
    const JsonArray* rows = sectionRows(title);
    return rows ? static_cast<int>(rows->size()) : 0;
}

const JsonArray* UserList::sectionRows(const std::string& title) const
{
    const JsonObject& object = getRawObject();
    const auto sections = object.find("sections");
    if (sections == object.end() || !sections->second.is_object()) {
        return nullptr;
    }
    const JsonObject& byTitle = sections->second.get_ref<const JsonObject&>();
    const auto rows = byTitle.find(title);
    if (rows == byTitle.end() || !rows->second.is_array()) {
        return nullptr;
    }
    return &rows->second.get_ref<const JsonArray&>();
}

std::vector<ServerModel::UserOrGroupPtr> UserList::itemsOfSection(int section) const
{
    if (!isSectioned()) {
        return getFlatList();
    }
    const std::string title = getTitleForSection(section);
    std::vector<ServerModel::UserOrGroupPtr> items;
    if (title.empty()) {
        return items;
    }
    Guard guard(*this);
    if (const JsonArray* rows = sectionRows(title)) {
        for (const JsonValue& row : *rows) {
            items.push_back(row.is_object() ? ServerModel::UserOrGroup::make(JsonWrapper::make(row))
                                            : ServerModel::UserOrGroupPtr());
        }
    }
    return items;
}

int UserList::getSectionIndexForIndexTitle(const std::string& title) const
{
    if (!isSectioned()) {
        return 0;
    }
    const std::vector<std::string> titles = getSectionTitles();
    for (std::size_t i = 0; i < titles.size(); ++i) {
        if (titles[i].compare(0, title.size(), title) == 0) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

ServerModel::UserOrGroupPtr UserList::getItem(int section, int row) const
{
    if (!isSectioned()) {
        Guard guard(*this);
        if (row < 0 || row >= static_cast<int>(flatList_.size())) {
            return ServerModel::UserOrGroupPtr();
        }
        return flatList_[static_cast<std::size_t>(row)];
    }
    const std::string title = getTitleForSection(section);
    if (title.empty()) {
        return ServerModel::UserOrGroupPtr();
    }
    Guard guard(*this);
    const JsonArray* rows = sectionRows(title);
    if (!rows || row < 0 || row >= static_cast<int>(rows->size())) {
        return ServerModel::UserOrGroupPtr();
    }
    const JsonValue& element = (*rows)[static_cast<std::size_t>(row)];
    return element.is_object() ? ServerModel::UserOrGroup::make(JsonWrapper::make(element))
                               : ServerModel::UserOrGroupPtr();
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
        sectionTitles_.clear();
        flatList_.insert(flatList_.end(), rows.begin(), rows.end());
    }
    // Only once the rows are in: a reader that sees the data arrived must
    // find them.
    waitingForData_ = false;
    sendListUpdated();
}

void UserList::sendListUpdated()
{
    listUpdated();
    const UserListPtr self = boost::dynamic_pointer_cast<UserList>(shared_from_this());
    EventBus::sharedInstance().raise(boost::make_shared<UserListUpdated>(self), DispatchType::WorkerThread);
}

boost::shared_ptr<UserList> UserList::getFlattenedList()
{
    if (isSectioned()) {
        return getFilteredList("*");
    }
    return boost::dynamic_pointer_cast<UserList>(shared_from_this());
}

boost::shared_ptr<UserList> UserList::getFilteredList(const std::string& text)
{
    std::vector<ServerModel::UserOrGroupPtr> matches;
    if (isTooManyToReturnAll() || !isSectioned()) {
        // A text that only narrows this list's own search is answered by its
        // rows; anything else needs the server.
        if (isFiltered() && text.compare(0, filterText_.size(), filterText_) == 0) {
            filterSection(text, matches, 0);
            return boost::make_shared<UserList>(getServer(), text, std::move(matches));
        }
        const boost::shared_ptr<Server> server = getServer();
        if (!server) {
            return boost::shared_ptr<UserList>();
        }
        // A list made for a request waits from its making; marking it here
        // could undo an answer that already came.
        return server->getDeviceUserController()->getUserList(text, false);
    }
    const int sections = getNumberOfSections();
    for (int section = 0; section < sections; ++section) {
        filterSection(text, matches, section);
    }
    return boost::make_shared<UserList>(getServer(), text, std::move(matches));
}

void UserList::filterSection(const std::string& text, std::vector<ServerModel::UserOrGroupPtr>& matches,
                             int section) const
{
    // The section's rows once, not one look-up per row.
    for (const ServerModel::UserOrGroupPtr& item : itemsOfSection(section)) {
        if (!item) {
            continue;
        }
        if (text == "*" || Halvik::StringExtensions::caseIndependentContains(item->getName(), text)
            || Halvik::StringExtensions::caseIndependentContains(item->getEmail(), text)) {
            matches.push_back(item);
        }
    }
}

UserListUpdated::UserListUpdated(UserListPtr list) : list_(std::move(list)) {}

boost::optional<std::uint64_t> UserListUpdated::getObjectHash() const
{
    if (!list_) {
        return Event::getObjectHash();
    }
    return list_->getHashCode();
}
