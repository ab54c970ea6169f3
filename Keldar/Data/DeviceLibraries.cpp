#include "Keldar/Data/DeviceLibraries.h"

#include "Keldar/Data/DataStore.h"
#include "Keldar/Data/DeviceLibrary.h"
#include "Keldar/Data/Library.h"
#include "Keldar/Data/Node.h"
#include "Keldar/Data/NodeClass.h"
#include "Keldar/Data/NodeID.h"
#include "Keldar/Data/NodeSource/BrowseSource.h"
#include "Keldar/Data/NodeSource/SyncLibraries.h"
#include "Keldar/Data/SyncController.h"
#include "Keldar/JSON/JsonProcessor.h"
#include "Keldar/JSON/JsonWriter.h"
#include "Keldar/Server/RequestFactory.h"
#include "Keldar/Server/Server.h"
#include "Keldar/ServerModelImpl/SecurityPolicy.h"
#include "Keldar/Workflow/NodeEvents.h"
#include "Ostrum/Debug/Channel.h"
#include "Ostrum/EventBus.h"
#include "Ostrum/StringUtil.h"
#include "Ostrum/Task/WorkQueue.h"

#include <boost/make_shared.hpp>

#include <algorithm>
#include <cstring>

namespace {

const char* const kDeviceLibrariesChannel = "DeviceLibraries";

// Upper-cased names, bytes compared unsigned, the shorter first on a common
// prefix.
bool librarySortPredicate(const boost::shared_ptr<const DeviceLibrary>& a,
                          const boost::shared_ptr<const DeviceLibrary>& b)
{
    const std::string left = StringUtil::toUpper(a->getName());
    const std::string right = StringUtil::toUpper(b->getName());
    const std::size_t common = std::min(left.size(), right.size());
    const int order = std::memcmp(left.data(), right.data(), common);
    if (order != 0) {
        return order < 0;
    }
    return left.size() < right.size();
}

void sortDeviceLibraries(DeviceLibraries::LibraryList& list)
{
    std::sort(list.begin(), list.end(),
              [](const DeviceLibraryPtr& a, const DeviceLibraryPtr& b) { return librarySortPredicate(a, b); });
}

} // namespace

DeviceLibraries::DeviceLibraries(const boost::shared_ptr<DataStore>& dataStore)
    : HasDataStoreRef(dataStore)
    , libraries_(boost::make_shared<LibraryList>())
{
}

DeviceLibraries::~DeviceLibraries()
{
    unsubscribeAll();
}

void DeviceLibraries::raiseFinished(const EventPtr& event)
{
    EventBus::sharedInstance().raise(event, DispatchType::WorkerThread);
}

bool DeviceLibraries::updateLibraries()
{
    const boost::shared_ptr<Server> server = getServer();
    if (!server) {
        ZYR_ERROR(kDeviceLibrariesChannel, "{0}", "Couldn't get a lock on the server -- aborting library get");
        return false;
    }
    const SecurityPolicyConstPtr policy = server->getSecurityPolicy();
    if (policy && policy->getAllowAdvancedLibManagement()) {
        return updateLibrariesWithBrowseLibraries();
    }
    return updateLibrariesWithDeviceLibraries();
}

bool DeviceLibraries::updateLibrariesWithDeviceLibraries()
{
    ZYR_DEBUG(kDeviceLibrariesChannel, "{0}", "Updating with old-style device libraries");
    const boost::shared_ptr<Server> server = getServer();
    if (!server) {
        ZYR_ERROR(kDeviceLibrariesChannel, "{0}", "Couldn't get a lock on the server -- aborting library get");
        return false;
    }
    // Both locks at once: a walker may start an update from its visitor.
    const std::scoped_lock lock(listMutex_, markersMutex_);
    if (pendingFetch_) {
        return true;
    }
    libraries_->clear();
    const RequestPtr request = server->getRequestFactory()->makeDeviceLibrariesRequest();
    if (!request) {
        return false;
    }
    pendingFetch_ = request;
    const boost::weak_ptr<DeviceLibraries> weak = shared_from_this();
    fetchSuccess_ = request->getSignals().success.connect([weak](const RequestPtr&) {
        if (const auto self = weak.lock()) {
            self->libraryFetchFinished();
        }
    });
    fetchFailure_ = request->getSignals().failure.connect([weak](const RequestPtr&) {
        if (const auto self = weak.lock()) {
            self->libraryFetchFailed();
        }
    });
    const JsonProcessorPtr processor = JsonProcessor::make(request);
    fetchObjects_ = processor->objectArrived.connect([weak](const JsonWrapper& object) {
        if (const auto self = weak.lock()) {
            self->libraryFetchResponse(object);
        }
    });
    request->enqueue(RequestPriority::Normal);
    return true;
}

bool DeviceLibraries::updateLibrariesWithBrowseLibraries()
{
    ZYR_DEBUG(kDeviceLibrariesChannel, "{0}", "Updating with new-style browse libraries");
    const boost::shared_ptr<Server> server = getServer();
    if (!server) {
        ZYR_ERROR(kDeviceLibrariesChannel, "{0}", "Couldn't get a lock on the server -- aborting library get");
        return false;
    }
    {
        std::lock_guard<std::mutex> markers(markersMutex_);
        if (browsePending_) {
            return true;
        }
    }
    const boost::shared_ptr<DataStore> dataStore = server->getDataStore();
    if (!dataStore) {
        return false;
    }
    const boost::shared_ptr<BrowseSource> browseSource = dataStore->getBrowseSource();
    const NodeIDPtr allLibraries = BrowseSource::getBrowseAllLibsID().clone();
    if (!browseSource || !allLibraries) {
        ZYR_ERROR(kDeviceLibrariesChannel, "{0}", "Could not get all libraries root node for browsing");
        return false;
    }
    {
        std::lock_guard<std::recursive_mutex> list(listMutex_);
        libraries_->clear();
    }

    // The browse completion comes as an event about the all-libraries node,
    // on a worker; the list is filled on the UI thread, once per fetch.
    const boost::weak_ptr<DeviceLibraries> weak = shared_from_this();
    const auto completion = [weak](bool succeeded) {
        return [weak, succeeded](const EventPtr&) {
            WorkQueue::sharedInstance().performOnUIThreadOrNow([weak, succeeded] {
                const auto self = weak.lock();
                if (!self) {
                    return;
                }
                {
                    std::lock_guard<std::mutex> markers(self->markersMutex_);
                    if (!self->browsePending_) {
                        return;
                    }
                    self->browsePending_ = false;
                }
                self->unsubscribeAll();
                if (succeeded) {
                    self->libraryBrowseFetchFinished();
                } else {
                    self->libraryFetchFailed();
                }
            });
        };
    };
    {
        std::lock_guard<std::mutex> markers(markersMutex_);
        browsePending_ = true;
    }
    EventBus& bus = EventBus::sharedInstance();
    bus.subscribe(completion(false), nextHandlerId(), typeid(NodeEvents::NodeBrowseRequestFailed), *allLibraries);
    bus.subscribe(completion(true), nextHandlerId(), typeid(NodeEvents::NodeBrowseRequestSucceeded), *allLibraries);

    browseSource->refreshLibraries();
    // Starts the browse request; its list is read when it has ended. Asked
    // of the source itself: the node lists its children again only when a
    // millisecond has passed since its last listing, and a fetch right after
    // the previous one would then send nothing and never end.
    browseSource->listChildrenFor(*allLibraries);
    return true;
}

void DeviceLibraries::libraryFetchResponse(const JsonWrapper& object)
{
    ZYR_DEBUG(kDeviceLibrariesChannel, "{0}", "Obtained libraries from the server");
    const DeviceLibraryPtr row = boost::make_shared<DeviceLibrary>(object);
    std::lock_guard<std::recursive_mutex> list(listMutex_);
    libraries_->push_back(row);
}

void DeviceLibraries::libraryFetchFinished()
{
    ZYR_DEBUG(kDeviceLibrariesChannel, "{0}", "Obtained libraries from the server");
    {
        std::lock_guard<std::recursive_mutex> list(listMutex_);
        sortDeviceLibraries(*libraries_);
    }
    {
        std::lock_guard<std::mutex> markers(markersMutex_);
        pendingFetch_.reset();
    }
    raiseFinished(boost::make_shared<DeviceLibraryEvents::DeviceLibrariesFetchFinished>(true));
}

void DeviceLibraries::libraryFetchFailed()
{
    ZYR_DEBUG(kDeviceLibrariesChannel, "{0}", "Obtaining list of libraries failed");
    {
        std::lock_guard<std::mutex> markers(markersMutex_);
        pendingFetch_.reset();
    }
    raiseFinished(boost::make_shared<DeviceLibraryEvents::DeviceLibrariesFetchFinished>(false));
}

void DeviceLibraries::libraryBrowseFetchFinished()
{
    ZYR_DEBUG(kDeviceLibrariesChannel, "{0}", "Obtained browse libraries from the server");
    if (!getServer()) {
        ZYR_ERROR(kDeviceLibrariesChannel, "{0}", "Couldn't get a lock on the server -- aborting library get");
        libraryFetchFailed();
        return;
    }
    const boost::shared_ptr<DataStore> dataStore = getDataStore();
    const boost::shared_ptr<BrowseSource> browseSource = dataStore ? dataStore->getBrowseSource() : nullptr;
    if (!browseSource) {
        ZYR_ERROR(kDeviceLibrariesChannel, "{0}", "DataStore has disappeared.");
        libraryFetchFailed();
        return;
    }
    // The response just cached (see updateLibrariesWithBrowseLibraries).
    const NodeIDListPtr children = browseSource->listChildrenFor(BrowseSource::getBrowseAllLibsID());

    LibraryList rows;
    for (const NodeIDPtr& child : children ? *children : NodeIDList()) {
        const LibraryPtr library = browseSource->getLibraryFromBrowseNodeIDPtr(child);
        if (!library) {
            ZYR_ERROR(kDeviceLibrariesChannel, "LibraryNodeID {0} could not return library JSON", child);
            continue;
        }
        rows.push_back(boost::make_shared<DeviceLibrary>(*library));
    }
    sortDeviceLibraries(rows);
    {
        std::lock_guard<std::recursive_mutex> list(listMutex_);
        libraries_->swap(rows);
    }
    raiseFinished(boost::make_shared<DeviceLibraryEvents::DeviceLibrariesFetchFinished>(true));
}

void DeviceLibraries::withLibraryList(const std::function<void(LibraryList&)>& visitor) const
{
    std::lock_guard<std::recursive_mutex> list(listMutex_);
    visitor(*libraries_);
}

DeviceLibraryPtr DeviceLibraries::getDeviceLibrary(std::int64_t id) const
{
    std::lock_guard<std::recursive_mutex> list(listMutex_);
    const auto found = std::find_if(libraries_->begin(), libraries_->end(),
                                    [id](const DeviceLibraryPtr& row) { return row->getIden() == id; });
    return found == libraries_->end() ? DeviceLibraryPtr() : *found;
}

NodePtr DeviceLibraries::getBrowseNode(const DeviceLibraryPtr& library) const
{
    if (!library) {
        return {};
    }
    const NodeIDPtr id = NodeID::make(NodeClasses::BrowseLibrary, library->getIden());
    return id ? id->getNode() : NodePtr();
}

bool DeviceLibraries::isDirty() const
{
    std::lock_guard<std::recursive_mutex> list(listMutex_);
    return std::any_of(libraries_->begin(), libraries_->end(), [](const DeviceLibraryPtr& row) {
        return row->isOnDevice() != row->isOnDeviceInitialState();
    });
}

void DeviceLibraries::reset()
{
    std::lock_guard<std::recursive_mutex> list(listMutex_);
    for (const DeviceLibraryPtr& row : *libraries_) {
        row->setOnDevice(row->isOnDeviceInitialState());
    }
}

bool DeviceLibraries::saveLibraries()
{
    const boost::shared_ptr<Server> server = getServer();
    if (!server) {
        ZYR_ERROR(kDeviceLibrariesChannel, "{0}", "Couldn't get a lock on the server -- aborting library save");
        return false;
    }
    const std::scoped_lock lock(listMutex_, markersMutex_);
    if (pendingSave_) {
        return true;
    }
    if (!libraries_) {
        ZYR_ERROR(kDeviceLibrariesChannel, "{0}", "Libraries was null -- aborting library save");
        return false;
    }
    JsonArray updates;
    std::vector<std::pair<DeviceLibraryPtr, bool>> before;
    for (const DeviceLibraryPtr& row : *libraries_) {
        const JsonWrapperPtr json = row->getJsonWrapper();
        before.emplace_back(row, row->isOnDeviceInitialState());
        row->setInitialStateToCurrentState();
        updates.emplace_back(json->getRawObjectCopy());
    }
    const RequestPtr request =
        server->getRequestFactory()->makeSaveDeviceLibrariesRequest(JsonWriter::arrayToString(updates));
    if (!request) {
        // Nothing was sent: the choices stay unsaved.
        for (const auto& [row, initialState] : before) {
            row->setInitialState(initialState);
        }
        return false;
    }
    pendingSave_ = request;
    stateBeforeSave_ = std::move(before);
    const boost::weak_ptr<DeviceLibraries> weak = shared_from_this();
    saveSuccess_ = request->getSignals().success.connect([weak](const RequestPtr&) {
        if (const auto self = weak.lock()) {
            self->librarySaveFinished();
        }
    });
    saveFailure_ = request->getSignals().failure.connect([weak](const RequestPtr&) {
        if (const auto self = weak.lock()) {
            self->librarySaveFailed();
        }
    });
    request->enqueue(RequestPriority::Normal);
    return true;
}

void DeviceLibraries::librarySaveFinished()
{
    {
        std::lock_guard<std::mutex> markers(markersMutex_);
        stateBeforeSave_.clear();
    }
    raiseFinished(boost::make_shared<DeviceLibraryEvents::DeviceLibrariesSaveFinished>(true));
    if (const boost::shared_ptr<Server> server = getServer()) {
        if (const boost::shared_ptr<DataStore> dataStore = server->getDataStore()) {
            if (const boost::shared_ptr<SyncLibraries> syncLibraries = dataStore->getSyncLibraries()) {
                syncLibraries->requestLibraries();
            }
        }
    } else {
        ZYR_ERROR(kDeviceLibrariesChannel, "{0}", "Couldn't get a lock on the server -- aborting library request");
    }
    requestSyncPostChange();
}

void DeviceLibraries::librarySaveFailed()
{
    std::vector<std::pair<DeviceLibraryPtr, bool>> before;
    {
        std::lock_guard<std::mutex> markers(markersMutex_);
        pendingSave_.reset();
        before.swap(stateBeforeSave_);
    }
    {
        // The server kept the old assignment: the rows show as unsaved again.
        std::lock_guard<std::recursive_mutex> list(listMutex_);
        for (const auto& [row, initialState] : before) {
            row->setInitialState(initialState);
        }
    }
    raiseFinished(boost::make_shared<DeviceLibraryEvents::DeviceLibrariesSaveFinished>(false));
}

void DeviceLibraries::requestSyncPostChange()
{
    const boost::shared_ptr<Server> server = getServer();
    if (!server || !server->isDataStoreAvailable()) {
        ZYR_ERROR(kDeviceLibrariesChannel, "{0}", "Couldn't get a lock on the server -- aborting request for new sync");
        return;
    }
    if (const boost::shared_ptr<DataStore> dataStore = server->getDataStore()) {
        if (const boost::shared_ptr<SyncController> syncController = dataStore->getSyncController()) {
            syncController->requestNewSync();
        }
    }
    std::lock_guard<std::mutex> markers(markersMutex_);
    pendingSave_.reset();
}

void DeviceLibraries::sendRemoveRequest(const NodeID& id)
{
    const boost::shared_ptr<Server> server = getServer();
    if (!server) {
        ZYR_ERROR(kDeviceLibrariesChannel, "{0}",
                  "Couldn't get a lock on the server -- aborting request to remove library");
        return;
    }
    const std::string path =
        "/device/devicelibraries/removelibrary/" + StringUtil::toString(static_cast<long long>(id.getValue()));
    const RequestPtr request = server->getRequestFactory()->makeRequest(path);
    if (!request) {
        return;
    }
    const boost::weak_ptr<DeviceLibraries> weak = shared_from_this();
    {
        std::lock_guard<std::mutex> markers(markersMutex_);
        removeSuccess_ = request->getSignals().success.connect([weak](const RequestPtr&) {
            if (const auto self = weak.lock()) {
                self->requestSyncPostChange();
            }
        });
    }
    request->enqueue(RequestPriority::High);
}
