// What the user may do with a node item's node, the state of its data, and
// the searches started from items. Every answer goes to the core again, so
// a policy or queue change shows at the next question.

#include "Pontrel/ModelExtensions/NodeItem.h"
#include "Pontrel/application/ApplicationServices.h"
#include "Pontrel/generated/Wrappers/Datastore.h"
#include "Pontrel/generated/Wrappers/Editing.h"
#include "Pontrel/generated/Wrappers/Nodes.h"
#include "Pontrel/generated/Wrappers/Queues.h"
#include "Pontrel/generated/Wrappers/Search.h"
#include "Pontrel/generated/Wrappers/ServerModel_SecurityPolicy.h"
#include "Pontrel/generated/Wrappers/Sessions.h"

#include "Halvik/Util/Formatter.h"

namespace Pontrel {

namespace {

const char* const WaitingText = "Waiting...";
const char* const CompleteText = "Complete";

// A wrapper can exist around a null core pointer, so both are tested. An id the core hands back
// passes through here before an item is made for it or it is compared.
bool identified(const std::shared_ptr<NodeID>& id)
{
    return id && id->ptr != NULLPTR;
}

// Null without a data store as well as without a queue, so callers make one test for both.
std::shared_ptr<DownloadQueue> downloadQueue()
{
    const std::shared_ptr<DataStore> store = getDataStore();
    return store ? store->getDownloadQueue() : nullptr;
}

// No store, no queue, an idle queue's missing id and an empty wrapper all come back as nullptr;
// callers need no identified() test of their own.
std::shared_ptr<NodeID> currentlyRequestedID()
{
    const std::shared_ptr<DownloadQueue> queue = downloadQueue();
    const std::shared_ptr<NodeID> id = queue ? queue->getCurrentlyRequestedNodeID() : nullptr;
    return identified(id) ? id : nullptr;
}

// The search node's item as create() makes it, with its context.
std::shared_ptr<NodeItem> searchItem(const std::shared_ptr<NodeID>& id, const std::shared_ptr<NodeItem>& context)
{
    // The searches below pass the core's result on untested; a search that yielded no identity
    // ends here, before any item is made or subscribed.
    if (!identified(id)) {
        return nullptr;
    }
    // create() returns the item already subscribed, so an event may reach it before its context is
    // set.
    std::shared_ptr<NodeItem> item = NodeItem::create(id);
    item->setContext(context);
    return item;
}

// The node's search, when it is one.
std::shared_ptr<Search> searchOf(const std::shared_ptr<Node>& node)
{
    std::shared_ptr<Search> found = node ? node->getSearch() : nullptr;
    return found && found->ptr != NULLPTR ? found : nullptr;
}

// No policy means no permission: a null from nodeSecurityPolicy() refuses whatever is asked. The
// pointer is dereferenced first because std::shared_ptr has no ->* operator.
bool allows(const std::shared_ptr<NodePolicy>& policy, bool (NodePolicy::*ask)() const)
{
    return policy && ((*policy).*ask)();
}

std::shared_ptr<SearchFactory> searchFactory()
{
    const std::shared_ptr<DataStore> store = getDataStore();
    return store ? store->getSearchFactory() : nullptr;
}

} // namespace

bool NodeItem::isWritable()
{
    // The bundle test comes first and settles the answer: for a bundle the core's own writable
    // flag is not consulted.
    if (isBundle()) {
        return true;
    }
    const auto current = node();
    return current && current->getWritable(false);
}

// Each missing link, from the node through the server to its policy, ends in nullptr, which
// allows() turns into a refusal. An item whose node cannot be had therefore permits neither
// opening elsewhere, email nor links.
std::shared_ptr<NodePolicy> NodeItem::nodeSecurityPolicy()
{
    const auto current = node();
    if (!current) {
        return nullptr;
    }
    const std::shared_ptr<Server> server = getServer();
    const std::shared_ptr<SecurityPolicy> policy = server ? server->getSecurityPolicy() : nullptr;
    const std::shared_ptr<NodePolicy> result = policy ? policy->getNodePolicy(current) : nullptr;
    return result && result->ptr != NULLPTR ? result : nullptr;
}

bool NodeItem::canOpenIn()
{
    return allows(nodeSecurityPolicy(), &NodePolicy::getAllowOpenIn);
}

bool NodeItem::canEmail()
{
    return allows(nodeSecurityPolicy(), &NodePolicy::getAllowEmail);
}

bool NodeItem::canCreateLinks()
{
    return allows(nodeSecurityPolicy(), &NodePolicy::getAllowLinks);
}

bool NodeItem::shouldShowLockIcon()
{
    const auto current = node();
    return current && current->getShowsLockIcon();
}

bool NodeItem::dataIsReady()
{
    const auto current = node();
    return current && current->isNodeDataReady();
}

bool NodeItem::hasBrowseCachedResult()
{
    const std::shared_ptr<DataStore> store = getDataStore();
    const std::shared_ptr<BrowseSource> source = store ? store->getBrowseSource() : nullptr;
    // Tested before node(), which may have to look the node up in the core.
    if (!source) {
        return false;
    }
    const auto current = node();
    const std::shared_ptr<NodeID> id = current ? current->getID() : nullptr;
    if (!identified(id)) {
        return false;
    }
    // A listing known to be empty is a result too: CachedEmpty answers true, and any status but
    // these two false.
    const CacheStatus status = source->getCacheStatusForNodeChildList(id);
    return status == CacheStatus::CachedEmpty || status == CacheStatus::Cached;
}

std::shared_ptr<NodeItem> NodeItem::currentlyRequestedItem()
{
    const std::shared_ptr<NodeID> id = currentlyRequestedID();
    return id ? create(id) : nullptr;
}

std::string NodeItem::downloadStatus()
{
    // Readiness wins over the queue: a node whose data is ready reads "Complete" even while the
    // queue is fetching it.
    if (dataIsReady()) {
        return CompleteText;
    }
    // Views ask for every row: the queue's node is compared with this one's
    // directly instead of through a subscribed item made at every call.
    const std::shared_ptr<NodeID> requested = currentlyRequestedID();
    const std::shared_ptr<NodeID> mine = nodeID();
    if (!requested || !identified(mine) || !requested->equals(mine)) {
        return WaitingText;
    }
    const std::shared_ptr<DownloadQueue> queue = downloadQueue();
    const std::shared_ptr<ItemProgressStage> progress = queue ? queue->getCurrentRequestProgress() : nullptr;
    if (!progress || progress->ptr == NULLPTR) {
        return WaitingText;
    }
    // The stage progress is a fraction and the format rounds to whole percent: 0.426 gives
    // "Loading 43%", and 0.998 already gives "Loading 100%".
    return Halvik::Formatter::formatString("Loading %1.0f%%", progress->getStageProgress() * 100.0);
}

// True for server searches too, so test isServerSearch() to tell them apart. Both judge by the
// identity alone, while the context and global tests need the node and its Search.
bool NodeItem::isSearch()
{
    const auto id = nodeID();
    return identified(id) && (id->isSearch() || id->isBrowseSearch());
}

bool NodeItem::isServerSearch() const
{
    const auto id = nodeID();
    return identified(id) && id->isBrowseSearch();
}

bool NodeItem::isContextSearch()
{
    const std::shared_ptr<Search> found = searchOf(node());
    return found && found->isContextual();
}

bool NodeItem::isGlobalSearch()
{
    const std::shared_ptr<Search> found = searchOf(node());
    return found && found->isGlobal();
}

std::string NodeItem::userSearch()
{
    // A server search is answered by its title before any Search object is looked for.
    if (isServerSearch()) {
        return title();
    }
    const std::shared_ptr<Search> found = searchOf(node());
    return found && found->hasUserSearch() ? found->getUserSearchOrEmpty() : std::string();
}

std::shared_ptr<NodeItem> NodeItem::search(const std::string& text)
{
    if (!getDataStore()) {
        return nullptr;
    }
    const auto current = node();
    if (!current) {
        return nullptr;
    }
    const std::shared_ptr<SearchFactory> factory = searchFactory();
    // The node bounds the search in the core, while this item becomes the result's context. The
    // result holds that context strongly, so it keeps this item alive.
    return factory ? searchItem(factory->performContextSearch(text, current), shared_from_this()) : nullptr;
}

// The context does not narrow the search: only the text goes to the core, and the context is
// merely attached to the resulting item.
std::shared_ptr<NodeItem> NodeItem::searchGlobal(const std::string& text, const std::shared_ptr<NodeItem>& context)
{
    const std::shared_ptr<SearchFactory> factory = searchFactory();
    return factory ? searchItem(factory->performGlobalSearch(text), context) : nullptr;
}

std::shared_ptr<NodeItem> NodeItem::searchServer(const std::string& text, const std::shared_ptr<NodeItem>& context)
{
    const std::shared_ptr<DataStore> store = getDataStore();
    const std::shared_ptr<BrowseSource> source = store ? store->getBrowseSource() : nullptr;
    const std::shared_ptr<Node> found = source ? source->getBrowseSearchNode(text) : nullptr;
    // The browse source answers with a node, not an identity, so the node's own core pointer is
    // tested before its id is read; searchItem() then tests the id.
    return found && found->ptr != NULLPTR ? searchItem(found->getID(), context) : nullptr;
}

} // namespace Pontrel
