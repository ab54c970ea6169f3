#include "Keldar/Data/NodeSource/BrowseSourceImpl.h"

#include "Keldar/Data/DataStore.h"
#include "Keldar/Data/EditLibraryEvents.h"
#include "Keldar/Data/Library.h"
#include "Keldar/Data/Node.h"
#include "Keldar/Data/NodeClass.h"
#include "Keldar/Generated/ServerModel/ServerSearchRequest.h"
#include "Keldar/Server/Server.h"
#include "Keldar/Server/ServerImpl.h"
#include "Keldar/ServerModelImpl/DeviceDataController.h"
#include "Keldar/Workflow/NodeEvents.h"
#include "Ostrum/Debug/Channel.h"
#include "Ostrum/Debug/Debug.h"
#include "Ostrum/EventBus.h"
#include "Ostrum/Task/Scheduler.h"

#include <boost/make_shared.hpp>

#include <functional>
#include <utility>

namespace {

const char* const kBrowseSourceChannel = "BrowseSource";

// The six nodes every browse source shows, made once for the whole run.
struct BrowseFixedNodes {
    NodePtr browseRoot;
    NodePtr browseLibs;
    NodePtr browseLocations;
    NodePtr browseAllLibs;
    NodePtr browseServerLibs;
    NodePtr browseDeviceLibs;
};

NodePtr makeBrowseFixedNode(const NodeClass& nodeClass, NodeID::value_t value, const std::string& title,
                            const std::string& icon)
{
    return boost::make_shared<Node>(*NodeID::make(nodeClass, value), title, icon);
}

const BrowseFixedNodes& browseFixedNodes()
{
    // Never destroyed: the nodes outlive every source and every caller.
    static const BrowseFixedNodes* const nodes = new BrowseFixedNodes{
        makeBrowseFixedNode(NodeClasses::BrowseRoot, 0, "Browse Network", "r:BrowseRoot"),
        makeBrowseFixedNode(NodeClasses::BrowseLibrariesRoot, 1, "Available Libraries", "r:BrowseLibrariesRoot"),
        makeBrowseFixedNode(NodeClasses::BrowseSourceLocationsRoot, 2, "All Files", "r:BrowseSourceLocationsRoot"),
        makeBrowseFixedNode(NodeClasses::BrowseLibraryGroup, 3, "All Libraries", "r:DefaultLibrary"),
        makeBrowseFixedNode(NodeClasses::BrowseLibraryGroup, 4, "Available From Server", "r:DefaultLibrary"),
        makeBrowseFixedNode(NodeClasses::BrowseLibraryGroup, 5, "On My Device", "r:DefaultLibrary"),
    };
    return *nodes;
}

} // namespace

const NodeID& BrowseSource::getBrowseRootID()
{
    return browseFixedNodes().browseRoot->getID();
}

const NodeID& BrowseSource::getBrowseLibsRootID()
{
    return browseFixedNodes().browseLibs->getID();
}

const NodeID& BrowseSource::getBrowseAllLibsID()
{
    return browseFixedNodes().browseAllLibs->getID();
}

const NodeID& BrowseSource::getBrowseServerLibsID()
{
    return browseFixedNodes().browseServerLibs->getID();
}

const NodeID& BrowseSource::getBrowseDeviceLibsID()
{
    return browseFixedNodes().browseDeviceLibs->getID();
}

const NodeID& BrowseSource::getBrowseSourceLocationsID()
{
    return browseFixedNodes().browseLocations->getID();
}

BrowseSourceImpl::BrowseSourceImpl(const boost::shared_ptr<DataStore>& dataStore) : HasDataStoreRef(dataStore)
{
    const BrowseFixedNodes& fixed = browseFixedNodes();
    // The fixed nodes outlive every source, and a new source is a new
    // session: it must not start from the last session's lists (another
    // account's top level, shown until the first reply and then replaced).
    for (const NodePtr& node : {fixed.browseRoot, fixed.browseLibs, fixed.browseLocations, fixed.browseAllLibs,
                                fixed.browseServerLibs, fixed.browseDeviceLibs}) {
        node->forgetChildren();
    }
    libraryGroupNodes = {fixed.browseServerLibs, fixed.browseDeviceLibs};

    // The handlers touch no member: they may run while the source goes.
    EventBus& bus = EventBus::sharedInstance();
    bus.subscribe([](const EventPtr&) { resetLibraries(); }, nextHandlerId(),
                  typeid(EditLibraryEvents::DeleteLibrarySuccess));
    bus.subscribe([](const EventPtr&) { resetLibraries(); }, nextHandlerId(),
                  typeid(EditLibraryEvents::SaveLibrarySuccess));

    fixedNodes = Zyr::buildNodeMap({fixed.browseRoot, fixed.browseLibs, fixed.browseLocations, fixed.browseServerLibs,
                                    fixed.browseDeviceLibs, fixed.browseAllLibs});

    if (const auto session = boost::dynamic_pointer_cast<ServerImpl>(dataStore->getServer())) {
        scheduler_ = &session->getScheduler();
    }
    cacheFolder = dataStore->getBasePath() / "BrowseResponseCache";
    loadResponseCache();

    for (const NodeClass* nodeClass :
         {&NodeClasses::BrowseRoot, &NodeClasses::Browse, &NodeClasses::BrowseChannelNode,
          &NodeClasses::BrowseLibrariesRoot, &NodeClasses::BrowseSourceLocationsRoot, &NodeClasses::BrowseLibrary,
          &NodeClasses::BrowseLibraryGroup, &NodeClasses::BrowseSearch}) {
        registerAsNodeSource(*nodeClass);
    }
    for (const NodeClass* nodeClass :
         {&NodeClasses::BrowseRoot, &NodeClasses::Browse, &NodeClasses::BrowseChannelNode,
          &NodeClasses::BrowseLibrariesRoot, &NodeClasses::BrowseSourceLocationsRoot, &NodeClasses::BrowseLibrary,
          &NodeClasses::BrowseLibraryGroup, &NodeClasses::BrowseSearch}) {
        registerAsChildLister(*nodeClass);
    }

    fixed.browseLibs->setDescription("Add more libraries and get more documents on your device");
    fixed.browseLocations->setDescription("Choose new documents to place into libraries, or read online");
}

BrowseSourceImpl::~BrowseSourceImpl()
{
    unsubscribeAll();
}

NodePtr BrowseSourceImpl::getNode(const NodeID& id)
{
    const NodeIDPtr key = id.clone();
    const auto fixed = fixedNodes.find(key);
    if (fixed != fixedNodes.end()) {
        return fixed->second;
    }
    if (id.isBrowseSearch()) {
        return searchCache.getPtr(id.getValue()).node;
    }
    return browseNodes.getCachedItem(key);
}

void BrowseSourceImpl::refreshNode(const NodeID& id)
{
    const NodeIDPtr parent = parentIDs.getCachedItem(id.clone());
    if (parent) {
        listChildrenFor(*parent);
    }
    listChildrenFor(id);
}

NodeIDListPtr BrowseSourceImpl::listChildrenFor(const NodeID& id)
{
    const BrowseFixedNodes& fixed = browseFixedNodes();
    if (id.getClass() == NodeClasses::BrowseRoot) {
        return boost::make_shared<NodeIDList>(
            NodeIDList{fixed.browseLocations->getIDPtr(), fixed.browseLibs->getIDPtr()});
    }
    if (id.getClass() == NodeClasses::BrowseLibrariesRoot) {
        const auto list = boost::make_shared<NodeIDList>();
        for (const NodePtr& group : libraryGroupNodes) {
            list->push_back(group->getIDPtr());
        }
        return list;
    }

    const NodeIDPtr key = id.clone();
    const Time::SteadyTimePoint now = this->now();
    if (lastRequestTimes.contains(key)) {
        const bool failed = cacheStatuses.contains(key) && cacheStatuses.getCachedItem(key) == Failed;
        const int interval = failed ? 1 : 10;
        if (now - lastRequestTimes.getCachedItem(key) > std::chrono::seconds(interval)) {
            ZYR_DEBUG(kBrowseSourceChannel, "Browse request for {0} triggered over {1} seconds since its last request",
                      id, interval);
        } else {
            if (failed) {
                browseRequestFailed(key);
            }
            ZYR_DEBUG(kBrowseSourceChannel, "{0} has a recent cached result - using it, and not firing a Browse request",
                      id);
            return childLists.getCachedItem(key);
        }
    } else {
        ZYR_DEBUG(kBrowseSourceChannel, "Haven't yet sent a browse request for {0}", id);
    }

    lastRequestTimes.add(key, now);
    if (const RequestPtr request = makeBrowseRequest(id)) {
        sendBrowseRequest(request, id);
    }
    return childLists.getCachedItem(key);
}

Time::SteadyTimePoint BrowseSourceImpl::now() const
{
    return scheduler_ ? scheduler_->now() : Time::currentSteadyTime();
}

Time::SteadyTimePoint BrowseSourceImpl::getChildListExpiryFor(const NodeID& /*id*/, Time::SteadyTimePoint since)
{
    return staleAtEveryLook(since);
}

NodePtr BrowseSourceImpl::getBrowseSearchNode(const std::string& searchTerm)
{
    const auto request = ServerModel::ServerSearchRequest::make();
    request->setSearchTerm(searchTerm);
    BrowseSource& self = *this;
    return self.getBrowseSearchNode(request);
}

NodePtr BrowseSourceImpl::getBrowseSearchNode(const boost::shared_ptr<ServerModel::ServerSearchRequest>& request)
{
    if (!request) {
        return NodePtr();
    }
    const auto key = static_cast<std::int64_t>(std::hash<std::string>()(request->toString()));
    const BrowseSearchCacheValue value = searchCache.putIfAbsent(key, [&] {
        const NodeIDPtr id = NodeID::make(NodeClasses::BrowseSearch, key);
        return BrowseSearchCacheValue{request, boost::make_shared<Node>(*id, request->getSearchTerm(), "")};
    });
    return value.node;
}

JsonObject BrowseSourceImpl::getNodeJson(const NodeID& id)
{
    return libraryJson.getCachedItem(id.clone());
}

boost::shared_ptr<Library> BrowseSourceImpl::getLibraryFromBrowseNode(const NodeID& id)
{
    const JsonObject json = getNodeJson(id);
    const auto library = json.find("library");
    if (library != json.end() && library->second.is_object()) {
        return boost::make_shared<Library>(library->second.get<JsonObject>());
    }
    ZYR_WARN(kBrowseSourceChannel, "Couldnt find library json for editing");
    return boost::shared_ptr<Library>();
}

boost::shared_ptr<Library> BrowseSourceImpl::getLibraryFromBrowseNodeIDPtr(const NodeIDPtr& id)
{
    if (!id) {
        return boost::shared_ptr<Library>();
    }
    return getLibraryFromBrowseNode(*id);
}

void BrowseSourceImpl::refreshLibraries()
{
    const BrowseFixedNodes& fixed = browseFixedNodes();
    // The groups' lists stay on show until new responses replace them.
    for (const NodePtr& group : {fixed.browseAllLibs, fixed.browseServerLibs, fixed.browseDeviceLibs}) {
        const NodeIDPtr id = group->getIDPtr();
        browseNodes.remove(id);
        lastRequestTimes.remove(id);
        cacheStatuses.remove(id);
        etags.remove(id);
    }
    Node::sendNodeIDInvalidatedChildren(fixed.browseLibs->getIDPtr());
}

void BrowseSourceImpl::refreshLibraries(const NodeIDPtr& id)
{
    lastRequestTimes.remove(id);
    cacheStatuses.remove(id);
    etags.remove(id);
    refreshLibraries();
}

bool BrowseSourceImpl::hasNodeDataCacheForNodeID(const NodeIDPtr& id) const
{
    return browseNodes.contains(id);
}

bool BrowseSourceImpl::hasChildNodeListCacheForNodeID(const NodeIDPtr& id) const
{
    return childLists.contains(id);
}

bool BrowseSourceImpl::isListing(NodeIDPtr id) const
{
    bool listing = false;
    listingIDs.withLock([&](const auto& ids) { listing = id && ids.count(id) > 0; });
    return listing;
}

BrowseSource::CacheStatus BrowseSourceImpl::getCacheStatusForNodeChildList(const NodeIDPtr& id)
{
    if (!cacheStatuses.contains(id)) {
        return NoResult;
    }
    const CacheStatus status = cacheStatuses.getCachedItem(id);
    if (status != Failed) {
        return status;
    }
    // An older list is still on show.
    return childLists.contains(id) ? Cached : Failed;
}

void BrowseSourceImpl::clearCacheFor(const NodeID& id)
{
    const NodeIDPtr key = id.clone();
    cacheStatuses.remove(key);
    lastRequestTimes.remove(key);
}

void BrowseSourceImpl::resetLibraries()
{
    const BrowseFixedNodes& fixed = browseFixedNodes();
    for (const NodePtr& group : {fixed.browseServerLibs, fixed.browseDeviceLibs}) {
        const NodeIDPtr id = group->getIDPtr();
        id->clearBrowseCache();
        id->sendInvalidatedChildren();
    }
    fixed.browseLibs->getIDPtr()->sendInvalidatedChildren();
}

// ------------------------------------------------------------ requests

RequestPtr BrowseSourceImpl::makeBrowseRequest(const NodeID& id)
{
    const boost::shared_ptr<Server> server = getServer();
    if (!server) {
        ZYR_ERROR(kBrowseSourceChannel, "Could not get the Server in makeBrowseRequest({0})", id);
        return RequestPtr();
    }
    const NodeClass nodeClass = id.getClass();
    const RequestFactoryPtr factory = server->getRequestFactory();
    if (nodeClass == NodeClasses::BrowseSourceLocationsRoot) {
        return factory->makeBrowseRequest("SourceLocations");
    }
    if (nodeClass == NodeClasses::BrowseChannelNode) {
        return factory->makeBrowseRequest("ChannelNode", id);
    }
    if (id == getBrowseAllLibsID()) {
        return factory->makeBrowseRequest("LibrariesAll");
    }
    if (id == getBrowseDeviceLibsID()) {
        return factory->makeBrowseRequest("LibrariesDevice");
    }
    if (id == getBrowseServerLibsID()) {
        return factory->makeBrowseRequest("LibrariesServer");
    }
    if (nodeClass == NodeClasses::BrowseLibrary) {
        return factory->makeBrowseRequest("Library", id);
    }
    if (nodeClass == NodeClasses::BrowseSearch) {
        const BrowseSearchCacheValue search = searchCache.getPtr(id.getValue());
        if (search.request) {
            return server->getDeviceDataController()->makeRequestForGetBrowseSearch(search.request);
        }
    }
    return RequestPtr();
}
