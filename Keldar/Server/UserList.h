#pragma once
// UserList: one answer of the server's user-and-group search, a record over
// the search reply. A list is made waiting for its reply, for a search text
// or, with an empty text, for the whole directory; listResponse takes the
// reply in once, on the thread that completes the search. Readers may be on
// any thread: the reply and the rows are under the record's lock and the
// waiting flag is atomic, but a reader may see the list still waiting.
// Only a weak reference to the server is kept.

#include "Keldar/Generated/ServerModel/UserAndGroupSearchResponse.h"
#include "Keldar/Generated/ServerModel/UserOrGroup.h"
#include "Keldar/JSON/JsonBackedModelObject.h"

#include <boost/shared_ptr.hpp>
#include <boost/weak_ptr.hpp>

#include <atomic>
#include <string>
#include <vector>

class Server;

class UserList : public virtual JsonBackedModelObject {
public:
    // Empty and waiting for its reply.
    explicit UserList(const boost::shared_ptr<Server>& server, std::string filterText = std::string());
    ~UserList() override;

    static boost::shared_ptr<UserList> make(const boost::shared_ptr<Server>& server,
                                            std::string filterText = std::string());

    // The search text the list stands for; empty for the whole directory.
    const std::string& getFilterText() const { return filterText_; }
    bool isFiltered() const { return !filterText_.empty(); }
    bool isWaitingForData() const { return waitingForData_.load(); }
    bool isTooManyToReturnAll() const;
    // The rows of a list for a search text, in the server's order (copies).
    std::vector<ServerModel::UserOrGroupPtr> getFlatList() const;

    // Takes the reply's object as the list's own and, for a search text, its
    // "list" as the rows; the list then no longer waits.
    void listResponse(const ServerModel::UserAndGroupSearchResponsePtr& response);

    // The server while it exists.
    boost::shared_ptr<Server> getServer() const { return server_.lock(); }

private:
    const boost::weak_ptr<Server> server_;
    const std::string filterText_;
    std::vector<ServerModel::UserOrGroupPtr> flatList_; // under the record's lock
    std::atomic<bool> waitingForData_{true};
};

using UserListPtr = boost::shared_ptr<UserList>;
