#pragma once
// LinkAction: what the program makes of a reference from outside the node
// tree (an own link, an HP TRIM or Objective reference): it finds the
// node or nodes meant and asks the user interface to show them by raising
// AppEvents::NavigatePath for the worker pool. A link action never opens a
// document in another program and starts no download. Every link action
// lives in a shared pointer; it keeps nothing between two execute calls,
// so execute may run again, and two actions may run at once.

#include "Keldar/Data/NodeIDCollections.h"
#include "Ostrum/HashCode.h"

#include <boost/enable_shared_from_this.hpp>
#include <boost/shared_ptr.hpp>

#include <cstdint>
#include <functional>
#include <string>
#include <utility>

class DataStore;
class Node;

namespace Lucene {
class Query;
class QueryParser;
} // namespace Lucene

// Fields of the node index that link text is searched in.
extern const std::wstring CHANNEL_SPECIFIC_ID_FIELD;
extern const std::wstring CHANNEL_PATH_FIELD;

class LinkAction : public HasHashCode, public boost::enable_shared_from_this<LinkAction> {
public:
    ~LinkAction() override = default;
    // Does the action now, on the caller's thread; true when a navigation
    // was asked for or a step that will navigate was started.
    virtual bool execute() = 0;
    // Runs execute once a data store is open: at once when one is, else on
    // the main worker queue when one opens; the wait holds the action.
    virtual void executeWhenLoggedIn();

    // The path of that one identity; nothing for a null identity.
    static void openNode(const NodeIDPtr& id, bool absolute, std::int32_t pageNumber);
    // Raises NavigatePath for the path (outermost first) and page; a path
    // that is not absolute is grafted onto the shown one (mode 2).
    static void openNode(const NodeIDList& path, bool absolute, std::int32_t pageNumber);
    // A search node with exactly one hit gives the hit, any other node
    // itself; null for a null node.
    static NodeIDPtr findNodeToOpen(const boost::shared_ptr<Node>& node);
    // The UTF-8 text parsed; text the parser rejects is parsed again
    // escaped, and what that throws reaches the caller.
    static boost::shared_ptr<Lucene::Query> parseQuery(const boost::shared_ptr<Lucene::QueryParser>& parser,
                                                       const std::string& text);

protected:
    // Registers a programmatic search of the query (relevance order, the
    // default limit) with the data store's search factory: the identity of
    // its Search node, and that node when the factory resolves it.
    static std::pair<NodeIDPtr, boost::shared_ptr<Node>> registerSearch(const boost::shared_ptr<DataStore>& dataStore,
                                                                        const boost::shared_ptr<Lucene::Query>& query);
    // The body's answer; any exception of it is logged on the channel with
    // the message ("{0}": the exception's text) and answers false.
    static bool answerOrLog(const char* channel, const char* message, const std::function<bool()>& body);
};

using LinkActionPtr = boost::shared_ptr<LinkAction>;
