/*
 * Turns a share token into a navigation, in steps that run as answers arrive. execute asks the
 * server's link controller for the link, and the callback opens the target from local data when
 * there is a node for it, or else searches the server by identity. The search path subscribes to
 * changes of the search node's children before it looks for a first result, so openFirstLink can
 * run again from the event. The callbacks hold a shared pointer to the action, which must
 * therefore be owned by one before execute is called.
 */
#include "Keldar/Server/ExternalLinks/TokenLinkAction.h"

#include "Keldar/Application.h"
#include "Keldar/Data/DataStore.h"
#include "Keldar/Data/Node.h"
#include "Keldar/Data/NodeClass.h"
#include "Keldar/Data/NodeFactory.h"
#include "Keldar/Data/NodeSource/BrowseSource.h"
#include "Keldar/Data/NodeSource/SyncLibraries.h"
#include "Keldar/Generated/ServerModel/Link.h"
#include "Keldar/Interface/Dialogs.h"
#include "Keldar/Server/Request.h"
#include "Keldar/Server/Server.h"
#include "Keldar/ServerModelImpl/DeviceLinkController.h"
#include "Keldar/Workflow/NodeEvents.h"
#include "Ostrum/EventBus.h"
#include "Ostrum/StringUtil.h"
#include "Ostrum/Task/WorkQueue.h"

// Members are initialised in declaration order, so handlers_ exists by the time handlerId_ is
// drawn through it.
TokenLinkAction::TokenLinkAction(std::string token) : token_(std::move(token)), handlerId_(handlers_.nextHandlerId()) {}

TokenLinkAction::~TokenLinkAction()
{
    handlers_.unsubscribeAll();
}

bool TokenLinkAction::execute()
{
    const std::vector<std::string> parts = StringUtil::split(token_, "/");
    if (parts.empty() || parts.front().empty()) {
        return false;
    }
    const boost::shared_ptr<Server> server = getApp()->getServer();
    if (!server) {
        return false;
    }
    const boost::shared_ptr<ServerModel::DeviceLinkController> links = server->getDeviceLinkController();
    if (!links) {
        return false;
    }
    // Keeps the action alive until the answer comes, even if the caller drops its own pointer once
    // execute has returned.
    const boost::shared_ptr<TokenLinkAction> self = boost::static_pointer_cast<TokenLinkAction>(shared_from_this());
    links->getLink(
        parts.front(),
        [self](const boost::shared_ptr<ServerModel::Link>& link) {
            if (!link || !link->hasTarget()) {
                return;
            }
            const NodeIDPtr id = NodeID::make(link->getTarget());
            // An identity that could not be made gives no node either; executeBrowseServer then
            // receives the null and returns.
            const NodePtr node = id ? id->getNode() : NodePtr();
            if (node) {
                self->executeOpenLocalNode(node);
            } else {
                self->executeBrowseServer(id);
            }
        },
        [](const RequestPtr& request) {
            WorkQueue::sharedInstance().performOnWorkerThread([request] {
                getApp()->showDialog(true, "Error was: " + request->getErrorMessage(), "Could not show linked document",
                                     Dialogs::DialogButtons::OK, Dialogs::DialogStyle::Error);
            });
        },
        RequestPriority::Normal, true);
    return false;
}

// Builds the path from the topmost channel parent down to the node, then puts the first library
// that synchronises the top in front. With parents A and B and library L, {A, B, node} becomes {L,
// A, B, node}, or {L, B, node} when L consists of the single folder A. Without a data store or a
// library the channel path is opened as it is.
void TokenLinkAction::executeOpenLocalNode(const NodePtr& node)
{
    NodeIDList path{node->getIDPtr()};
    NodePtr top = node;
    while (const NodePtr parent = top->getChannelParentNode()) {
        path.push_front(parent->getIDPtr());
        top = parent;
    }
    const boost::shared_ptr<Server> server = getApp()->getServer();
    const boost::shared_ptr<DataStore> dataStore = server ? server->getDataStore() : boost::shared_ptr<DataStore>();
    if (dataStore) {
        const NodeIDListPtr libraries = dataStore->getSyncLibraries()->librariesContainingRootSyncNode(path.front());
        if (libraries && !libraries->empty()) {
            const NodeIDPtr library = libraries->front();
            const NodePtr libraryNode = NodeFactory::sharedInstance().getNode(library);
            // A library of one folder stands for that folder in paths.
            if (libraryNode && libraryNode->getAllChildIDs(Node::RegenerateSync).size() == 1 && top->isFolder()) {
                // If the node is itself that folder, this empties the path and the library alone
                // is opened.
                path.pop_front();
            }
            path.push_front(library);
        }
    }
    openNode(path, false, 0);
}

void TokenLinkAction::executeBrowseServer(const NodeIDPtr& id)
{
    if (!id || !(id->getClass() == NodeClasses::ChannelNode)) {
        return;
    }
    const boost::shared_ptr<DataStore> dataStore = getApp()->getDataStore();
    const BrowseSourcePtr browse = dataStore ? dataStore->getBrowseSource() : BrowseSourcePtr();
    if (!browse) {
        return;
    }
    const NodePtr searchNode = browse->getBrowseSearchNode("id:" + StringUtil::toString(id->getValue()));
    if (!searchNode) {
        return;
    }
    const boost::shared_ptr<TokenLinkAction> self = boost::static_pointer_cast<TokenLinkAction>(shared_from_this());
    const HandlerId handlerId = handlerId_;
    // Subscribing comes before the first look at the children, so results listed between the two
    // steps still raise a call. The filter on the search node's identity keeps out changes to
    // other nodes.
    EventBus::sharedInstance().subscribe(
        [self, searchNode, handlerId](const EventPtr&) {
            self->openFirstLink(searchNode);
            EventBus::sharedInstance().unsubscribe(handlerId);
        },
        handlerId_, typeid(NodeEvents::NodeInvalidatedChildren), searchNode->getID());
    openFirstLink(searchNode);
}

// Opens the first result below the search node and ends the subscription. While nothing is listed
// it opens the search node itself and leaves the subscription to the caller.
void TokenLinkAction::openFirstLink(const NodePtr& searchNode)
{
    const boost::shared_ptr<DataStore> dataStore = getApp()->getDataStore();
    if (!dataStore || !dataStore->getBrowseSource()) {
        return;
    }
    const NodeIDPtr searchId = searchNode->getIDPtr();
    const NodeIDListPtr children = NodeFactory::sharedInstance().generateChildrenFor(*searchId);
    if (children && !children->empty()) {
        openNode(NodeIDList{searchId, children->front()}, true, 0);
        EventBus::sharedInstance().unsubscribe(handlerId_);
        return;
    }
    openNode(searchId, false, 0);
}
