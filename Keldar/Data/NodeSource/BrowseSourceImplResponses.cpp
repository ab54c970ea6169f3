// BrowseSourceImpl: sending browse requests, taking their responses in,
// the response cache on disk and the outcome handlers.

#include "Keldar/Data/DataStore.h"
#include "Keldar/Data/Node.h"
#include "Keldar/Data/NodeCache.h"
#include "Keldar/Data/NodeData/NodeDataFactory.h"
#include "Keldar/Data/NodeClass.h"
#include "Keldar/Data/NodeFactory.h"
#include "Keldar/Data/NodeSource/BrowseSourceImpl.h"
#include "Keldar/JSON/JsonProcessor.h"
#include "Keldar/Server/Server.h"
#include "Keldar/Workflow/NodeEvents.h"
#include "Ostrum/Debug/Channel.h"
#include "Ostrum/Debug/Debug.h"
#include "Ostrum/EventBus.h"
#include "Ostrum/FileSystem.h"
#include "Ostrum/StringUtil.h"

#include <boost/filesystem/operations.hpp>
#include <boost/make_shared.hpp>

#include <ctime>
#include <string>
#include <vector>

namespace {

const char* const kBrowseResponsesChannel = "BrowseSource";
const char* const kBrowseSourceImplChannel = "BrowseSourceImpl";

// Files this old at the start are applied once more and then deleted.
constexpr std::time_t kBrowseCacheMaxAgeSeconds = 604800;

void raiseBrowseResponseEvent(const EventPtr& event)
{
    EventBus::sharedInstance().raise(event, DispatchType::WorkerThread);
}

} // namespace

const char* const BrowseSourceImpl::browseCacheChannelNodesPrefix = "channelNodes";
const char* const BrowseSourceImpl::browseCacheLibrariesPrefix = "libraries";
const char* const BrowseSourceImpl::browseCacheLibraryGroupsPrefix = "libraryGroups";
const char* const BrowseSourceImpl::browseSourceLocationsPrefix = "sourceLocations";

void BrowseSourceImpl::sendBrowseRequest(const RequestPtr& request, const NodeID& id)
{
    const NodeIDPtr handle = id.clone();
    // A request without a tag is unconditional.
    const std::string etag = etags.getCachedItem(handle);
    if (!etag.empty()) {
        request->setRequestETag(etag);
    }

    const boost::weak_ptr<BrowseSourceImpl> weakSelf = weak_from_this();
    // The processor lives in the request: it holds the request weakly.
    const boost::weak_ptr<Request> weakRequest = request;
    JsonProcessor::make(request, [weakSelf, handle, weakRequest](const JsonWrapperPtr& body) {
        if (const BrowseSourceImplPtr self = weakSelf.lock()) {
            self->browseResponse(*body, *handle, weakRequest.lock());
        }
    });

    // An identity not learnt from a response (a saved path, a link) has no
    // node yet: it is listed as a container, so that a failure still ends
    // with the failed and finished notices instead of a silent stop.
    const NodePtr node = getNode(id);
    const bool listedAsContainer = !node || node->isFolder();
    const auto holder = boost::make_shared<BrowseRequestSignals>();
    const boost::weak_ptr<BrowseRequestSignals> weakHolder = holder;

    Request::RequestSignals& signals = request->getSignals();
    holder->failureConnection = signals.failure.connect(
        [weakSelf, handle, listedAsContainer](const RequestPtr& failed) {
            if (const BrowseSourceImplPtr self = weakSelf.lock()) {
                if (listedAsContainer) {
                    self->browseRequestForNodeListFailedHandler(handle, failed);
                } else {
                    self->browseRequestForNodeFailedHandler(handle, failed);
                }
            }
        },
        boost::signals2::at_back);
    holder->closedConnection = signals.closed.connect(
        [weakSelf, handle, weakHolder](const RequestPtr&) {
            if (const BrowseSourceImplPtr self = weakSelf.lock()) {
                self->browseRequestFinishedHandler(handle, weakHolder.lock());
            }
        },
        boost::signals2::at_back);
    const auto succeeded = [weakSelf, handle](const RequestPtr&) {
        if (const BrowseSourceImplPtr self = weakSelf.lock()) {
            self->browseRequestSucceededHandler(handle);
        }
    };
    holder->notModifiedConnection = signals.notModified.connect(
        [weakSelf, handle, succeeded](const RequestPtr& request) {
            if (const BrowseSourceImplPtr self = weakSelf.lock()) {
                self->keepStatusOfHeldList(handle);
            }
            succeeded(request);
        },
        boost::signals2::at_back);
    holder->successConnection = signals.success.connect(succeeded, boost::signals2::at_back);

    requestSignalHolders.withLock([&](auto& holders) { holders.insert(holder); });
    listingIDs.withLock([&](auto& ids) { ids.insert(handle); });

    browseRequestStarting(handle);
    raiseBrowseResponseEvent(boost::make_shared<NodeEvents::NodeBrowseRequestStarting>(handle));
    request->enqueue(RequestPriority::Normal);
}

void BrowseSourceImpl::browseResponse(const JsonWrapper& body, const NodeID& listedId, const RequestPtr& request)
{
    const boost::shared_ptr<Server> server = getServer();
    if (!server) {
        ZYR_ERROR(kBrowseResponsesChannel, "Could not get the Server in {0}", "browseResponse(...)");
        return;
    }
    const NodeIDPtr listed = listedId.clone();
    if (request) {
        etags.add(listed, request->getResponseETag());
    }

    JsonArray elements;
    {
        const JsonObject object = body.getRawObjectCopy();
        const auto nodes = object.find("nodes");
        if (nodes != object.end() && nodes->second.is_array()) {
            elements = nodes->second.get<JsonArray>();
        }
    }
    const bool listsLibraries = listedId.getClass() == NodeClasses::BrowseLibraryGroup;
    const bool recordsParent = !(listedId == getBrowseAllLibsID());
    const auto children = boost::make_shared<NodeIDList>();
    for (const JsonValue& element : elements) {
        // A value that is not an object ends the body here, with an error.
        const JsonWrapper child(element);
        const NodeIDPtr childId = NodeID::make(
            listsLibraries ? NodeClasses::BrowseLibrary : NodeClasses::BrowseChannelNode, child.getInt64_t("id"));
        children->push_back(childId);

        const NodePtr node = boost::make_shared<Node>(*childId, child, server);
        browseNodes.add(childId, node);
        if (recordsParent) {
            parentIDs.add(childId, listed);
        }
        NodeFactory::sharedInstance().getNodeCache().decache(childId);
        if (const DataStorePtr dataStore = server->getDataStore()) {
            dataStore->getNodeDataFactory()->existingDataIsStale(*childId);
        }
        node->sendNodePropertiesUpdated();
        if (listsLibraries) {
            libraryJson.add(childId, element.get<JsonObject>());
        }
    }

    saveResponseToCache(listedId, body);

    const NodeIDListPtr previous = childLists.getCachedItem(listed);
    childLists.add(listed, children);
    cacheStatuses.add(listed, children->empty() ? CachedEmpty : Cached);
    if (listsLibraries) {
        Node::sendNodeIDInvalidatedChildren(getBrowseLibsRootID().clone());
    }
    // An unchanged list raises nothing, so the same response twice does not
    // make the user interface list again.
    if (!previous || *previous != *children) {
        Node::sendNodeIDInvalidatedChildren(listed);
    }
}

void BrowseSourceImpl::keepStatusOfHeldList(const NodeIDPtr& id)
{
    const NodeIDListPtr held = childLists.getCachedItem(id);
    if (held) {
        cacheStatuses.add(id, held->empty() ? CachedEmpty : Cached);
    }
}

// ------------------------------------------------------------ disk cache

std::string BrowseSourceImpl::cacheSubFolderFor(const NodeID& id)
{
    const NodeClass nodeClass = id.getClass();
    if (nodeClass == NodeClasses::BrowseChannelNode) {
        return browseCacheChannelNodesPrefix;
    }
    if (nodeClass == NodeClasses::BrowseLibrary) {
        return browseCacheLibrariesPrefix;
    }
    if (nodeClass == NodeClasses::BrowseLibraryGroup) {
        return browseCacheLibraryGroupsPrefix;
    }
    if (nodeClass == NodeClasses::BrowseSourceLocationsRoot) {
        return browseSourceLocationsPrefix;
    }
    return std::string();
}

NodeIDPtr BrowseSourceImpl::cachedIDFor(const std::string& subFolder, std::int64_t value)
{
    if (subFolder == browseCacheChannelNodesPrefix) {
        return NodeID::make(NodeClasses::BrowseChannelNode, value);
    }
    if (subFolder == browseCacheLibrariesPrefix) {
        return NodeID::make(NodeClasses::BrowseLibrary, value);
    }
    if (subFolder == browseCacheLibraryGroupsPrefix) {
        return NodeID::make(NodeClasses::BrowseLibraryGroup, value);
    }
    return NodeID::make(NodeClasses::BrowseSourceLocationsRoot, value);
}

void BrowseSourceImpl::saveResponseToCache(const NodeID& id, const JsonWrapper& body)
{
    const std::string subFolder = cacheSubFolderFor(id);
    if (subFolder.empty()) {
        return;
    }
    try {
        body.save(cacheFolder / subFolder / std::to_string(id.getValue()), Zyr::Crypto::KeyType::NodeState);
    } catch (...) {
        ZYR_LOG_EXCEPTION(kBrowseResponsesChannel, "saveResponseToCache failed");
    }
}

void BrowseSourceImpl::loadResponseCache()
{
    for (const char* subFolder : {browseCacheChannelNodesPrefix, browseCacheLibrariesPrefix,
                                  browseCacheLibraryGroupsPrefix, browseSourceLocationsPrefix}) {
        try {
            Zyr::filesystem::create_private_directories(cacheFolder / subFolder);
            loadResponseCacheInternal(subFolder);
        } catch (...) {
            ZYR_ERROR(kBrowseResponsesChannel, "Error initialising browse response cache for: {0}", subFolder);
        }
    }
}

void BrowseSourceImpl::loadResponseCacheInternal(const std::string& subFolder)
{
    const std::time_t now = std::time(nullptr);
    const boost::filesystem::path folder = cacheFolder / subFolder;

    // Applying a file writes it anew into this folder: the entries are
    // taken first, so the walk never meets a file it is writing.
    std::vector<boost::filesystem::path> files;
    for (boost::filesystem::directory_iterator it(folder), end; it != end; ++it) {
        if (boost::filesystem::is_regular_file(it->status())) {
            files.push_back(it->path());
        }
    }

    std::vector<boost::filesystem::path> expired;
    for (const boost::filesystem::path& file : files) {
        try {
            const NodeIDPtr id = cachedIDFor(subFolder, StringUtil::toLong(file.filename().string()));
            JsonWrapper body;
            body.load(file, Zyr::Crypto::KeyType::NodeState);
            const std::time_t modified = boost::filesystem::last_write_time(file);
            browseResponse(body, *id, RequestPtr());
            if (now - modified >= kBrowseCacheMaxAgeSeconds) {
                expired.push_back(file);
            }
        } catch (...) {
            ZYR_LOG_EXCEPTION(kBrowseResponsesChannel, "loadResponseCacheInternal failed");
        }
    }
    for (const boost::filesystem::path& file : expired) {
        boost::system::error_code ignored;
        boost::filesystem::remove(file, ignored);
    }
}

// ------------------------------------------------------------ outcomes

void BrowseSourceImpl::browseRequestForNodeListFailedHandler(const NodeIDPtr& id, const RequestPtr& request)
{
    cacheStatuses.add(id, Failed);
    if (childLists.contains(id)) {
        // The older list stays on show.
        return;
    }
    browseRequestFailed(id);
    ZYR_ERROR(kBrowseSourceImplChannel, "STATUS: {0}", request->getHttpResponseCode());
    raiseBrowseResponseEvent(
        boost::make_shared<NodeEvents::NodeBrowseRequestFailed>(id, getRequestFailureMessage(request)));
}

void BrowseSourceImpl::browseRequestForNodeFailedHandler(const NodeIDPtr& id, const RequestPtr& request)
{
    cacheStatuses.add(id, Failed);
    if (browseNodes.contains(id)) {
        return;
    }
    browseRequestFailed(id);
    raiseBrowseResponseEvent(
        boost::make_shared<NodeEvents::NodeBrowseRequestFailed>(id, getRequestFailureMessage(request)));
}

void BrowseSourceImpl::browseRequestSucceededHandler(const NodeIDPtr& id)
{
    browseRequestSucceeded(id);
    raiseBrowseResponseEvent(boost::make_shared<NodeEvents::NodeBrowseRequestSucceeded>(id));
}

void BrowseSourceImpl::browseRequestFinishedHandler(const NodeIDPtr& id, const BrowseRequestSignalsPtr& holder)
{
    browseRequestFinished(id);
    requestSignalHolders.withLock([&](auto& holders) { holders.erase(holder); });
    listingIDs.withLock([&](auto& ids) { ids.erase(id); });
    raiseBrowseResponseEvent(boost::make_shared<NodeEvents::NodeBrowseRequestFinished>(id));
}

std::string BrowseSourceImpl::getRequestFailureMessage(const RequestPtr& request)
{
    const int status = request->getHttpResponseCode();
    switch (status) {
    case 0:
        return "The server could not be contacted.";
    case 401:
        return "You are not authorized to view this resource.";
    case 403:
        return "You do not have permission to view this resource.";
    case 404:
    case 410:
        return "This resource could not be found.";
    default:
        break;
    }
    if (status >= 400 && status <= 599) {
        return "The following message may be useful to your VelmorDocs administrator: " + request->getErrorMessage();
    }
    return request->getErrorMessage();
}
