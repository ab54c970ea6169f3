#pragma once
// UserList: one answer of the server's user-and-group search, a record over
// the search reply: the whole directory in named sections, or the flat rows
// of a search text. A list is made waiting for its reply, for a search text
// or, with an empty text, for the whole directory; listResponse takes the
// reply in once, on the thread that completes the search, and announces the
// list (listUpdated, then UserListUpdated on the worker pool). A list made
// from rows is complete at once and never waits.
//
// Readers may be on any thread: the reply, the rows and the section-title
// cache are under the record's lock and the waiting flag is atomic, but a
// reader may see the list still waiting. Narrower lists are new objects;
// the list they came from does not change. Only a weak reference to the
// server is kept.

#include "Keldar/Generated/ServerModel/UserAndGroupSearchResponse.h"
#include "Keldar/Generated/ServerModel/UserOrGroup.h"
#include "Keldar/JSON/JsonBackedModelObject.h"
#include "Keldar/Server/ServerRef.h"
#include "Ostrum/Event.h"
#include "Ostrum/HashCode.h"

#include <boost/shared_ptr.hpp>
#include <boost/signals2/signal.hpp>

#include <atomic>
#include <string>
#include <vector>

class Server;

class UserList : public virtual JsonBackedModelObject, public HasHashCode, public HasServerRef {
public:
    // Empty and waiting for its reply.
    explicit UserList(const boost::shared_ptr<Server>& server, std::string filterText = std::string());
    // Complete at once with the rows: a list narrowed locally.
    UserList(const boost::shared_ptr<Server>& server, std::string filterText,
             std::vector<ServerModel::UserOrGroupPtr> items);
    ~UserList() override;

    static boost::shared_ptr<UserList> make(const boost::shared_ptr<Server>& server,
                                            std::string filterText = std::string());

    // Fired on the reply's thread once a reply has been taken in.
    boost::signals2::signal<void()> listUpdated;

    // The search text the list stands for; empty for the whole directory.
    const std::string& getFilterText() const { return filterText_; }
    bool isFiltered() const { return !filterText_.empty(); }
    // The whole directory with a "sections" object.
    bool isSectioned() const;
    bool isTooManyToReturnAll() const;
    bool isWaitingForData() const { return waitingForData_.load(); }
    void setWaitingForData(bool waiting) { waitingForData_ = waiting; }
    bool isFlatListEmpty() const;
    // The rows of a list that is not sectioned, in order (the items shared).
    std::vector<ServerModel::UserOrGroupPtr> getFlatList() const;

    // A view of the "sections" object; null without one.
    JsonWrapperPtr getSectionsJson() const;
    // The keys of "sections" in ascending byte order, cached until the next
    // reply.
    std::vector<std::string> getSectionTitles() const;
    // The number of titles when sectioned, else 1 (the flat rows).
    int getNumberOfSections() const;
    // "" for an index out of range or a list that is not sectioned.
    std::string getTitleForSection(int section) const;
    // Not sectioned: the flat rows, whatever the index.
    int getNumberOfRowsInSection(int section) const;
    int getNumberOfRowsInSection(const std::string& title) const;
    // The first section whose title begins with the text, byte-wise; -1 when
    // none does; 0 for a list that is not sectioned.
    int getSectionIndexForIndexTitle(const std::string& title) const;
    // Sectioned: a new item over the row's element; not sectioned: the flat
    // row itself (the section ignored). Null out of range.
    ServerModel::UserOrGroupPtr getItem(int section, int row) const;

    // Takes the reply's object as the list's own and, for a search text, its
    // "list" as the rows; the list then no longer waits and is announced.
    void listResponse(const ServerModel::UserAndGroupSearchResponsePtr& response);
    void sendListUpdated();

    // A sectioned list as one flat list of every row ("*"); any other list
    // is its own flat list.
    boost::shared_ptr<UserList> getFlattenedList();
    // A list for the narrower text: filtered here when the rows held are
    // enough, else a new list waiting for the server's search (null once the
    // server is gone).
    boost::shared_ptr<UserList> getFilteredList(const std::string& text);
    // Appends the rows of the section whose name or e-mail address contains
    // the text, ignoring case by the user's locale; "*" matches every row,
    // an empty text none.
    void filterSection(const std::string& text, std::vector<ServerModel::UserOrGroupPtr>& matches, int section) const;

private:
    // The rows of the section of that title in the record's object; null
    // without one. Call with the record's lock held.
    const JsonArray* sectionRows(const std::string& title) const;
    // New items over the section's rows (null for a row that is not an
    // object); for a list that is not sectioned, the flat rows.
    std::vector<ServerModel::UserOrGroupPtr> itemsOfSection(int section) const;

    const std::string filterText_;
    std::vector<ServerModel::UserOrGroupPtr> flatList_; // under the record's lock
    mutable std::vector<std::string> sectionTitles_;    // under the record's lock
    std::atomic<bool> waitingForData_{true};
};

using UserListPtr = boost::shared_ptr<UserList>;

// A user list took in its reply. About the list: it reaches the subscribers
// of that list object as well as those of the event.
class UserListUpdated : public Event {
public:
    explicit UserListUpdated(UserListPtr list);
    UserListPtr getList() const { return list_; }
    boost::optional<std::uint64_t> getObjectHash() const override;

private:
    const UserListPtr list_;
};
