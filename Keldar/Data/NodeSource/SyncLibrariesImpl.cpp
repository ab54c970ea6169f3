// Loading, listing, the library phase of a sync and invalidation.
#include "Keldar/Data/NodeSource/SyncLibrariesImpl.h"

#include "Keldar/Application.h"
#include "Keldar/Data/DataStore.h"
#include "Keldar/Data/DeviceInfo.h"
#include "Keldar/Data/Node.h"
#include "Keldar/Data/NodeCache.h"
#include "Keldar/Data/NodeClass.h"
#include "Keldar/Data/NodeFactory.h"
#include "Keldar/Data/NodeSource/BrowseSource.h"
#include "Keldar/Data/NodeSource/MenuSource.h"
#include "Keldar/Data/SyncController.h"
#include "Keldar/Generated/ServerModel/LibraryChannelNodeDTO.h"
#include "Keldar/Generated/ServerModel/LibraryDTO.h"
#include "Keldar/JSON/JsonFile.h"
#include "Keldar/Server/RequestFactory.h"
#include "Keldar/Server/Server.h"
#include "Keldar/ServerModelImpl/SecurityPolicy.h"
#include "Keldar/Workflow/NodeEvents.h"
#include "Ostrum/Debug/Assert.h"
#include "Ostrum/Debug/Channel.h"
#include "Ostrum/Debug/Debug.h"
#include "Ostrum/FileSystem.h"
#include "Ostrum/Serialization.h"
#include "Ostrum/Task/WorkQueue.h"

#include <boost/filesystem/operations.hpp>
#include <boost/make_shared.hpp>

#include <algorithm>
#include <locale>
#include <utility>

namespace {

const char* const kSyncLibrariesChannel = "SyncLibraries";

// Titles compared byte by byte, each byte upper-cased in the global locale
// and taken as a signed 8-bit value, so the bytes of a multi-byte UTF-8
// character sort before every ASCII character.
bool syncLibrariesTitleBefore(const LibraryHolder& a, const LibraryHolder& b)
{
    const std::ctype<char>& facet = std::use_facet<std::ctype<char>>(std::locale());
    const std::string& left = a.node->getTitle();
    const std::string& right = b.node->getTitle();
    return std::lexicographical_compare(left.begin(), left.end(), right.begin(), right.end(), [&facet](char l, char r) {
        return static_cast<signed char>(facet.toupper(l)) < static_cast<signed char>(facet.toupper(r));
    });
}

} // namespace

SyncLibrariesImpl::SyncLibrariesImpl(const boost::shared_ptr<DataStore>& dataStore)
    : HasDataStoreRef(dataStore),
      librariesPath_(dataStore->getBasePath() / LIBRARIES_FILE),
      legacyPath_(dataStore->getBasePath() / ("Libraries" + Serialization::ARCHIVE_EXTENSION))
{
    registerAsChildLister(NodeClasses::LibraryRoot);
    registerAsNodeSource(NodeClasses::Library);
    registerAsNodeSource(NodeClasses::FormLibrary);
    registerAsChildLister(NodeClasses::Library);
}

SyncLibrariesImpl::~SyncLibrariesImpl() = default;

void SyncLibrariesImpl::init()
{
    Zyr::Component::init();
    load();
}

LibrariesMapPtr SyncLibrariesImpl::currentMap() const
{
    std::lock_guard<std::recursive_mutex> lock(librariesMutex_);
    return libraries_;
}

void SyncLibrariesImpl::setLoadTime(Time::SteadyTimePoint time)
{
    loadTimeNanos_.store(time.time_since_epoch().count());
}

// ------------------------------------------------------------------ loading

void SyncLibrariesImpl::load()
{
    std::lock_guard<std::recursive_mutex> lock(librariesMutex_);
    boost::system::error_code statusError;
    const boost::filesystem::file_status status = boost::filesystem::status(librariesPath_, statusError);
    if (statusError || !boost::filesystem::exists(status)) {
        boost::system::error_code legacyError;
        if (boost::filesystem::exists(legacyPath_, legacyError)) {
            loadLegacy();
        } else {
            libraries_ = boost::make_shared<LibrariesMap>();
        }
        return;
    }
    try {
        const LibrariesMapPtr loaded = boost::make_shared<LibrariesMap>();
        JsonFile file(librariesPath_, Zyr::Crypto::KeyType::NodeState);
        for (const JsonValue& element : file.readArray()) {
            readLibraryJson(JsonWrapper::make(element), loaded);
        }
        sendNodeDeletes(libraries_, loaded);
        libraries_ = loaded;
        setLoadTime(Time::currentSteadyTime());
    } catch (...) {
        ZYR_LOG_EXCEPTION(kSyncLibrariesChannel,
                          fmt::format("Error loading libraries from {0} - removing", librariesPath_.string()));
        boost::system::error_code removeError;
        Zyr::filesystem::remove(librariesPath_, removeError);
        if (removeError) {
            ZYR_ERROR(kSyncLibrariesChannel, "Could not remove {0}: {1}", librariesPath_.string(),
                      removeError.message());
        }
    }
}

void SyncLibrariesImpl::readLibraryJson(const JsonWrapperPtr& json, const LibrariesMapPtr& map)
{
    const boost::shared_ptr<Server> server = getServer();
    if (!server) {
        ZYR_ERROR(kSyncLibrariesChannel, "Could not get the Server in {0}", "librarySyncResponse(...)");
        return;
    }
    const auto record = ServerModel::LibraryDTO::make(json);
    const NodeIDPtr id = makeNodeIDForLibrary(record);
    const NodePtr node = boost::make_shared<Node>(*id, *json, server);

    const boost::shared_ptr<DataStore> dataStore = getDataStore();
    const NodeFactoryPtr factory = dataStore ? dataStore->getNodeFactory() : NodeFactoryPtr();
    // A library whose size is unknown or too large lists only what the
    // device holds.
    const bool everyChild = node->getStatus() == 0;
    std::vector<std::int64_t> children;
    for (const auto& element : record->getLibraryChannelNodes()) {
        const std::int64_t child = element->getChannelNodeId();
        if (everyChild || (factory && factory->getNode(NodeID::makeChannelNodeID(child)))) {
            children.push_back(child);
        }
    }
    map->put(id->getValue(), LibraryHolder{node, std::move(children), record});
    if (!(*id == node->getID())) {
        ZYR_WARN(kSyncLibrariesChannel, "The library and its id do not equal!");
    }
    // The next resolution of the identity must find the new node.
    if (factory) {
        factory->getNodeCache().decache(id);
    }
}

std::set<NodeIDPtr, NodeIDPtrComparer> SyncLibrariesImpl::nodeIDsOfLibrariesMap(const LibrariesMapPtr& map)
{
    std::set<NodeIDPtr, NodeIDPtrComparer> ids;
    if (!map) {
        return ids;
    }
    for (const LibraryHolder& holder : map->getValues()) {
        if (holder.node) {
            ids.insert(holder.node->getIDPtr());
        }
    }
    return ids;
}

void SyncLibrariesImpl::sendNodeDeletes(const LibrariesMapPtr& oldMap, const LibrariesMapPtr& newMap)
{
    const std::set<NodeIDPtr, NodeIDPtrComparer> before = nodeIDsOfLibrariesMap(oldMap);
    const std::set<NodeIDPtr, NodeIDPtrComparer> after = nodeIDsOfLibrariesMap(newMap);
    for (const NodeIDPtr& id : before) {
        if (after.count(id) == 0) {
            getApp()->raiseEvent(boost::make_shared<NodeEvents::NodeDeleted>(id), DispatchType::WorkerThread);
        }
    }
}

NodeIDPtr SyncLibrariesImpl::makeNodeIDForLibrary(const boost::shared_ptr<ServerModel::LibraryDTO>& record)
{
    if (record->hasLibraryType() && record->getLibraryType() == ServerModel::LibraryType_FORM) {
        return NodeID::makeFormLibraryNodeID(record->getId());
    }
    return NodeID::makeLibraryNodeID(record->getId());
}

// ------------------------------------------------------------------ listing

NodePtr SyncLibrariesImpl::getNode(const NodeID& id)
{
    std::lock_guard<std::recursive_mutex> lock(librariesMutex_);
    if (!libraries_) {
        return NodePtr();
    }
    return libraries_->getPtr(id.getValue()).node;
}

NodeIDListPtr SyncLibrariesImpl::listChildrenFor(const NodeID& id)
{
    std::lock_guard<std::recursive_mutex> lock(librariesMutex_);
    if (id.isLibraryRoot()) {
        return syncedLibraries();
    }
    if (id.isLibrary() && libraries_) {
        const boost::optional<LibraryHolder> holder = libraries_->getOptional(id.getValue());
        if (holder) {
            if (NodeIDListPtr children = holder->children()) {
                return children;
            }
        }
    }
    return boost::make_shared<NodeIDList>();
}

Time::SteadyTimePoint SyncLibrariesImpl::getChildListExpiryFor(const NodeID& /*id*/, Time::SteadyTimePoint /*since*/)
{
    return Time::SteadyTimePoint(Time::SteadyDuration(loadTimeNanos_.load()));
}

NodeIDListPtr SyncLibrariesImpl::syncedLibraries()
{
    const auto list = boost::make_shared<NodeIDList>();
    const boost::shared_ptr<Server> server = getServer();
    if (!server) {
        ZYR_ERROR(kSyncLibrariesChannel, "Could not get the Server in {0}", "syncedLibraries()");
        return list;
    }
    const SecurityPolicyConstPtr policy = server->getSecurityPolicy();
    if (policy && policy->getAllowServerBrowse() && server->isOnline()
        && !DeviceInfo::sharedInstance().isVelmorForms()) {
        list->push_back(BrowseSource::getBrowseRootID().clone());
    }
    if (const LibrariesMapPtr map = currentMap()) {
        std::vector<LibraryHolder> holders = map->getValues();
        holders.erase(std::remove_if(holders.begin(), holders.end(),
                                     [](const LibraryHolder& holder) { return !holder.node; }),
                      holders.end());
        std::sort(holders.begin(), holders.end(), syncLibrariesTitleBefore);
        for (const LibraryHolder& holder : holders) {
            list->push_back(holder.node->getID().clone());
        }
    }
    return list;
}

// ------------------------------------------------------------ library sync

void SyncLibrariesImpl::sync(boost::shared_ptr<SyncController> syncController)
{
    Zyr::Assert(BOOST_CURRENT_FUNCTION, __FILE__, __LINE__, "!syncController", !syncController_);
    syncController_ = std::move(syncController);
    requestLibraries();
    // Nothing was sent and nothing is pending (no server, no request): no
    // completion will end the phase, so it fails now rather than holding
    // the sync in its library state.
    if (!pendingRequest_.get()) {
        const boost::weak_ptr<SyncLibrariesImpl> weakSelf = shared_from_this();
        WorkQueue::sharedInstance().performOnMainWorkerThread([weakSelf] {
            if (const auto self = weakSelf.lock()) {
                self->failLibraryPhase();
            }
        });
    }
}

void SyncLibrariesImpl::requestLibraries()
{
    const boost::shared_ptr<Server> server = getServer();
    if (!server) {
        ZYR_ERROR(kSyncLibrariesChannel, "Could not get the Server in {0}", "requestLibraries()");
        return;
    }
    if (const RequestPtr pending = pendingRequest_.get()) {
        ZYR_ERROR(kSyncLibrariesChannel, "called requestLibraries() while a librariesRequest({0}) is still pending",
                  pending);
        return;
    }
    const boost::shared_ptr<SyncLibraries> self = shared_from_this();
    const RequestPtr request = server->getRequestFactory()->makeRequest(self);
    if (!request) {
        return;
    }
    if (!pendingRequest_.compareAndSet(RequestPtr(), request)) {
        ZYR_ERROR(kSyncLibrariesChannel, "called requestLibraries() while a librariesRequest({0}) is still pending",
                  pendingRequest_.get());
        return;
    }

    const boost::weak_ptr<SyncLibrariesImpl> weakSelf = shared_from_this();
    const auto finished = [weakSelf](const RequestPtr&) {
        WorkQueue::sharedInstance().performOnMainWorkerThread([weakSelf] {
            if (const auto self = weakSelf.lock()) {
                self->syncFinished();
            }
        });
    };
    {
        std::lock_guard<std::mutex> lock(connectionsMutex_);
        successConnection_ = request->getSignals().success.connect(finished);
        // A 304 confirms the file held: it is reloaded like a new answer.
        notModifiedConnection_ = request->getSignals().notModified.connect(finished);
        failureConnection_ = request->getSignals().failure.connect([weakSelf](const RequestPtr&) {
            WorkQueue::sharedInstance().performOnMainWorkerThread([weakSelf] {
                if (const auto self = weakSelf.lock()) {
                    self->syncFailed();
                }
            });
        });
    }
    // The answer replaces the file only once it arrived whole.
    request->saveTo(librariesPath_, Zyr::Crypto::KeyType::NodeState);
    request->enqueue(RequestPriority::Normal);
}

void SyncLibrariesImpl::syncFinished()
{
    const LibrariesMapPtr oldMap = currentMap();
    load();
    try {
        invalidateLibraryRoot();
        invalidateBrowseRoot();
        if (oldMap) {
            for (const auto& entry : oldMap->getEntries()) {
                const NodePtr& node = entry.second.node;
                if (!node) {
                    continue;
                }
                node->sendNodePropertiesUpdated();
                node->sendNodeInvalidatedChildren();
                node->sendNodeUpdatedChildren(true);
                for (const NodeIDPtr& child : node->getAllChildIDs(Node::RegenerateSync)) {
                    child->sendPropertiesUpdated();
                    child->sendInvalidatedChildren();
                }
            }
        }
    } catch (...) {
        // The phase still ends: a sync must not wait for announcements.
        ZYR_LOG_EXCEPTION(kSyncLibrariesChannel, "Error announcing the reloaded libraries");
    }
    pendingRequest_.reset();
    if (const boost::shared_ptr<SyncController> controller = std::exchange(syncController_, {})) {
        controller->librariesDone();
    }
}

void SyncLibrariesImpl::syncFailed()
{
    pendingRequest_.reset();
    failLibraryPhase();
}

void SyncLibrariesImpl::failLibraryPhase()
{
    Zyr::Assert(BOOST_CURRENT_FUNCTION, __FILE__, __LINE__, "syncController", syncController_);
    if (const boost::shared_ptr<SyncController> controller = std::exchange(syncController_, {})) {
        controller->librariesFailed();
    }
}

// ------------------------------------------------------------- invalidation

void SyncLibrariesImpl::invalidateLibraryRoot()
{
    if (const NodeIDPtr root = MenuSource::getLibraryRootID()) {
        setLoadTime(Time::currentSteadyTime());
        Node::sendNodeIDInvalidatedChildren(root);
    }
}

void SyncLibrariesImpl::invalidateBrowseRoot()
{
    if (const boost::shared_ptr<DataStore> dataStore = getDataStore()) {
        if (const boost::shared_ptr<BrowseSource> browseSource = dataStore->getBrowseSource()) {
            browseSource->refreshLibraries();
        }
    }
}

void SyncLibrariesImpl::invalidateLibrary(long long libraryId)
{
    if (const LibrariesMapPtr map = currentMap()) {
        if (const NodePtr node = map->getPtr(libraryId).node) {
            node->sendNodeInvalidatedChildren();
        }
    }
}

LibraryHolder::LibraryHolder(NodePtr node, NodeIDListPtr children, boost::shared_ptr<ServerModel::LibraryDTO> record)
    : node(std::move(node)), record(std::move(record))
{
    if (!children) {
        return;
    }
    const bool channelNodesOnly = std::all_of(children->begin(), children->end(), [](const NodeIDPtr& child) {
        return child && child->isChannelNode();
    });
    if (!channelNodesOnly) {
        otherChildren_ = std::move(children);
        otherChildSet_ = boost::make_shared<const ChildSet>(otherChildren_->begin(), otherChildren_->end());
        return;
    }
    std::vector<std::int64_t> values;
    values.reserve(children->size());
    for (const NodeIDPtr& child : *children) {
        values.push_back(child->getValue());
    }
    *this = LibraryHolder(this->node, std::move(values), this->record);
}

LibraryHolder::LibraryHolder(NodePtr node, std::vector<std::int64_t> channelNodeChildren,
                             boost::shared_ptr<ServerModel::LibraryDTO> record)
    : node(std::move(node)), record(std::move(record))
{
    channelNodeChildren.shrink_to_fit();
    auto sorted = channelNodeChildren;
    std::sort(sorted.begin(), sorted.end());
    channelNodeChildren_ = boost::make_shared<const std::vector<std::int64_t>>(std::move(channelNodeChildren));
    sortedChildren_ = boost::make_shared<const std::vector<std::int64_t>>(std::move(sorted));
}

NodeIDListPtr LibraryHolder::children() const
{
    if (otherChildren_) {
        return boost::make_shared<NodeIDList>(*otherChildren_);
    }
    if (!channelNodeChildren_) {
        return {};
    }
    const auto list = boost::make_shared<NodeIDList>();
    for (const std::int64_t value : *channelNodeChildren_) {
        list->push_back(NodeID::makeChannelNodeID(value));
    }
    return list;
}

bool LibraryHolder::hasChild(const NodeID& id) const
{
    if (otherChildSet_) {
        return otherChildSet_->count(id.clone()) > 0;
    }
    return sortedChildren_ && id.isChannelNode()
           && std::binary_search(sortedChildren_->begin(), sortedChildren_->end(), id.getValue());
}

void SyncLibrariesImpl::checkForInvalidatedLibraries(NodeIDPtr id)
{
    const LibrariesMapPtr map = currentMap();
    if (!id || !map) {
        return;
    }
    for (const LibraryHolder& holder : map->getValues()) {
        if (!holder.node || !holder.hasChild(*id)) {
            continue;
        }
        ZYR_DEBUG(kSyncLibrariesChannel, "Invalidating {0} as it's child {1} has been updated", *holder.node, *id);
        const NodePtr library = holder.node;
        WorkQueue::sharedInstance().performOnMainWorkerThread([library] { library->sendNodeInvalidatedChildren(); });
    }
}
