#include "Keldar/Data/DataStoreImpl.h"

#include "Keldar/Application.h"
#include "Keldar/Data/Annotation/DocumentAnnotationManager.h"
#include "Keldar/Data/DeviceLibraries.h"
#include "Keldar/Data/DownloadQueue.h"
#include "Keldar/Server/ExternalLinks/LinkDocumentManager.h"
#include "Keldar/Data/LocalDataStore.h"
#include "Keldar/Data/LocalStorage.h"
#include "Keldar/Data/NodeActionManager.h"
#include "Keldar/Data/NodeData/NodeDataFactory.h"
#include "Keldar/Data/NodeFactory.h"
#include "Keldar/Data/NodeSource/BridgeDelegateNodeSource.h"
#include "Keldar/Data/NodeSource/BrowseSourceImpl.h"
#include "Keldar/Data/NodeSource/BrowseSource.h"
#include "Keldar/Data/NodeSource/FormsSource.h"
#include "Keldar/Data/NodeSource/MainMenuFilter.h"
#include "Keldar/Data/NodeSource/MenuSourceImpl.h"
#include "Keldar/Data/NodeSource/NodeIndexImpl.h"
#include "Keldar/Data/NodeSource/PendingUploadListerImpl.h"
#include "Keldar/Data/NodeSource/PinboardSourceImpl.h"
#include "Keldar/Data/NodeSource/SavedSearchesImpl.h"
#include "Keldar/Data/NodeSource/SearchFactory.h"
#include "Keldar/Data/NodeSource/SearchRunner.h"
#include "Keldar/Data/NodeSource/SearchesMenuSource.h"
#include "Keldar/Data/NodeSource/SearchesMenuSourceImpl.h"
#include "Keldar/Data/NodeSource/SyncLibraries.h"
#include "Keldar/Data/NodeSource/SyncLibrariesImpl.h"
#include "Keldar/Data/NodeSource/WorkspaceSourceImpl.h"
#include "Keldar/Data/PdfAttachmentSource.h"
#include "Keldar/Data/RecentGroupFactory.h"
#include "Keldar/Data/RecentGroupFactoryImpl.h"
#include "Keldar/Data/SavedUIState.h"
#include "Keldar/Data/SyncAck.h"
#include "Keldar/Data/SyncController.h"
#include "Keldar/Data/SyncControllerImpl.h"
#include "Keldar/Data/UploadQueue.h"
#include "Keldar/Data/UploadQueueImpl.h"
#include "Keldar/Data/VersionedNodesImpl.h"
#include "Keldar/Interface/ProgressStage.h"
#include "Keldar/Security/AuditLogQueue.h"
#include "Keldar/Security/AuditLogQueueImpl.h"
#include "Keldar/Server/EditingManager.h"
#include "Keldar/Server/Server.h"
#include "Keldar/Workflow/AppEvents.h"
#include "OSX/VelmorDocsOSX/PlatformOSX/Data/DataPaths.h"
#include "Ostrum/ComponentContainer.h"
#include "Ostrum/Debug/Channel.h"
#include "Ostrum/Debug/Debug.h"
#include "Ostrum/FileSystem.h"

#include <boost/make_shared.hpp>
#include <boost/throw_exception.hpp>

#include <algorithm>
#include <mutex>
#include <utility>
#include <vector>

namespace {

const char* const kDataStoreChannel = "DataStore";
// In the store's folder from before a rebuild touches anything until its
// full acknowledgement is queued: a store that finds it finishes the rebuild.
const char* const kRebuildPendingName = "RebuildPending";

// Longer ids are no database id a server hands out, and would come close to
// the file system's limit on one name.
constexpr std::size_t kMaxDatabaseIDBytes = 200;

std::mutex& dataStoreMakersMutex()
{
    static std::mutex mutex;
    return mutex;
}

DataStoreImpl::Makers& dataStoreMakers()
{
    static DataStoreImpl::Makers makers = DataStoreImpl::defaultMakers();
    return makers;
}

// Makes the slot's component when the slot is empty and a maker exists, and
// files it in the container under its interface.
template <class T, class Make>
void fillDataStoreSlot(Zyr::AtomicPtr<T>& slot, Zyr::ComponentContainer& container, bool hasMaker, const Make& make)
{
    if (!hasMaker || slot.get()) {
        return;
    }
    const boost::shared_ptr<T> component = make();
    if (!component) {
        return;
    }
    slot = component;
    container.put<T>(component);
}

} // namespace

DataStoreImpl::Makers DataStoreImpl::defaultMakers()
{
    Makers makers;
    makers.savedUIState = [](const DataStorePtr& store) { return boost::make_shared<SavedUIState>(store); };
    makers.bridgeDelegateNodeSource = [](const DataStorePtr& store) { return BridgeDelegateNodeSource::make(store); };
    makers.browseSource = [](const DataStorePtr& store) { return boost::make_shared<BrowseSourceImpl>(store); };
    makers.pendingUploadLister = [](DataStore&) -> boost::shared_ptr<PendingUploadLister> {
        return boost::make_shared<PendingUploadListerImpl>();
    };
    makers.nodeDataFactory = [](const DataStorePtr& store) { return NodeDataFactory::make(store); };
    makers.downloadQueue = [](const DataStorePtr& store) { return DownloadQueue::make(store); };
    makers.nodeIndex = [](const DataStorePtr& store) { return boost::make_shared<NodeIndexImpl>(store); };
    makers.syncLibraries = [](const DataStorePtr& store) { return boost::make_shared<SyncLibrariesImpl>(store); };
    makers.searchRunner = [](const DataStorePtr& store) { return boost::make_shared<SearchRunner>(store); };
    makers.workspaceSource = [](const DataStorePtr& store) { return boost::make_shared<WorkspaceSourceImpl>(store); };
    makers.versionedNodes = [](const DataStorePtr& store) { return boost::make_shared<VersionedNodesImpl>(store); };
    makers.auditLogQueue = [](const DataStorePtr& store) { return boost::make_shared<AuditLogQueueImpl>(store); };
    makers.uploadQueue = [](const DataStorePtr& store) -> boost::shared_ptr<UploadQueue> {
        return boost::make_shared<UploadQueueImpl>(store);
    };
    makers.searchFactory = [](const DataStorePtr& store) { return boost::make_shared<SearchFactory>(store); };
    makers.nodeActionManager = [](const DataStorePtr& store) { return NodeActionManager::make(store); };
    makers.savedSearches = [](const DataStorePtr& store) { return boost::make_shared<SavedSearchesImpl>(store); };
    makers.pinboardSource = []() -> boost::shared_ptr<PinboardSource> { return boost::make_shared<PinboardSourceImpl>(); };
    makers.mainMenuFilter = [](DataStore& store) { return boost::make_shared<MainMenuFilter>(store); };
    makers.menuSource = []() -> boost::shared_ptr<MenuSource> { return boost::make_shared<MenuSourceImpl>(); };
    makers.linkDocumentManager = [] { return boost::make_shared<LinkDocumentManager>(); };
    makers.deviceLibraries = [](const DataStorePtr& store) { return boost::make_shared<DeviceLibraries>(store); };
    makers.documentAnnotationManager = [](const boost::filesystem::path& basePath) {
        return boost::make_shared<DocumentAnnotationManager>(basePath);
    };
    makers.recentGroupFactory = [](const DataStorePtr& store) -> boost::shared_ptr<RecentGroupFactory> {
        return boost::make_shared<RecentGroupFactoryImpl>(store);
    };
    makers.searchesMenuSource = [](const DataStorePtr& store) -> boost::shared_ptr<SearchesMenuSource> {
        return boost::make_shared<SearchesMenuSourceImpl>(store);
    };
    makers.pdfAttachmentSource = [](const DataStorePtr& store) { return PdfAttachmentSource::make(store); };
    makers.formsSource = [](const DataStorePtr& store) { return FormsSource::make(store); };
    makers.editingManager = [](const DataStorePtr& store) { return EditingManager::make(store); };
    makers.syncController = [](const DataStorePtr& store) -> boost::shared_ptr<SyncController> {
        return boost::make_shared<SyncControllerImpl>(store);
    };
    return makers;
}

void DataStoreImpl::setMakers(const Makers& makers)
{
    std::lock_guard<std::mutex> lock(dataStoreMakersMutex());
    dataStoreMakers() = makers;
}

DataStoreImpl::Makers DataStoreImpl::getMakers()
{
    std::lock_guard<std::mutex> lock(dataStoreMakersMutex());
    return dataStoreMakers();
}

DataStoreImpl::DataStoreImpl(const boost::shared_ptr<Server>& server, const std::string& databaseID,
                             const boost::signals2::connection& nodeViewedConnection, bool withoutSyncController)
    : server_(server), basePath_(getBasePath(databaseID)), withoutSyncController_(withoutSyncController)
{
    Zyr::filesystem::create_private_directories(basePath_);
    nodeViewedConnection_ = nodeViewedConnection;
}

DataStoreImpl::~DataStoreImpl() = default;

boost::filesystem::path DataStoreImpl::getBasePath(const std::string& databaseID)
{
    // The id comes from the server's reply and names a folder that is later
    // removed whole: it must stay one plain name below the root.
    const bool controlCharacter = std::any_of(databaseID.begin(), databaseID.end(), [](char c) {
        const auto byte = static_cast<unsigned char>(c);
        return byte < 0x20 || byte == 0x7f;
    });
    if (databaseID.empty() || databaseID.size() > kMaxDatabaseIDBytes
        || databaseID.find('/') != std::string::npos || controlCharacter) {
        BOOST_THROW_EXCEPTION(DataStoreImplException("Unusable database id for a data-store folder"));
    }
    return DataPaths::getDataStorePath() / (databaseID + "v5");
}

void DataStoreImpl::init()
{
    Zyr::Component::init();
    container_ = Zyr::ComponentContainer::make();
    registerNodeSources();
}

void DataStoreImpl::registerNodeSources()
{
    const boost::shared_ptr<NodeFactory> factory = boost::make_shared<NodeFactory>();
    bool factoryInstalled = false;
    std::vector<boost::shared_ptr<Zyr::Component>> registered;
    try {
        if (!server_.lock()) {
            ZYR_ERROR(kDataStoreChannel, "Unexpectedly NULL {0}", "server");
        }

        const Makers makers = getMakers();
        const DataStorePtr self = shared_from_this();
        const boost::shared_ptr<Zyr::ComponentContainer> container = container_.get();
        Zyr::ComponentContainer& box = *container;
        const auto fromStore = [&self](const auto& maker) { return [&maker, &self] { return maker(self); }; };
        const auto fromNothing = [](const auto& maker) { return [&maker] { return maker(); }; };
        const auto fromReference = [this](const auto& maker) { return [&maker, this] { return maker(*this); }; };

        fillDataStoreSlot(nodeIndex_, box, bool(makers.nodeIndex), fromStore(makers.nodeIndex));
        fillDataStoreSlot(syncLibraries_, box, bool(makers.syncLibraries), fromStore(makers.syncLibraries));
        fillDataStoreSlot(recentGroupFactory_, box, bool(makers.recentGroupFactory),
                          fromStore(makers.recentGroupFactory));
        fillDataStoreSlot(savedSearches_, box, bool(makers.savedSearches), fromStore(makers.savedSearches));
        fillDataStoreSlot(workspaceSource_, box, bool(makers.workspaceSource), fromStore(makers.workspaceSource));
        fillDataStoreSlot(searchesMenuSource_, box, bool(makers.searchesMenuSource),
                          fromStore(makers.searchesMenuSource));
        fillDataStoreSlot(searchRunner_, box, bool(makers.searchRunner), fromStore(makers.searchRunner));
        fillDataStoreSlot(pinboardSource_, box, bool(makers.pinboardSource), fromNothing(makers.pinboardSource));
        fillDataStoreSlot(syncController_, box, !withoutSyncController_ && bool(makers.syncController),
                          fromStore(makers.syncController));
        fillDataStoreSlot(auditLogQueue_, box, bool(makers.auditLogQueue), fromStore(makers.auditLogQueue));
        fillDataStoreSlot(deviceLibraries_, box, bool(makers.deviceLibraries), fromStore(makers.deviceLibraries));
        fillDataStoreSlot(versionedNodes_, box, bool(makers.versionedNodes), fromStore(makers.versionedNodes));
        fillDataStoreSlot(documentAnnotationManager_, box, bool(makers.documentAnnotationManager),
                          [&] { return makers.documentAnnotationManager(basePath_); });
        fillDataStoreSlot(uploadQueue_, box, bool(makers.uploadQueue), fromStore(makers.uploadQueue));
        fillDataStoreSlot(pendingUploadLister_, box, bool(makers.pendingUploadLister),
                          fromReference(makers.pendingUploadLister));
        fillDataStoreSlot(mainMenuFilter_, box, bool(makers.mainMenuFilter), fromReference(makers.mainMenuFilter));
        fillDataStoreSlot(browseSource_, box, bool(makers.browseSource), fromStore(makers.browseSource));
        fillDataStoreSlot(editingManager_, box, bool(makers.editingManager), fromStore(makers.editingManager));
        fillDataStoreSlot(menuSource_, box, bool(makers.menuSource), fromNothing(makers.menuSource));
        fillDataStoreSlot(linkDocumentManager_, box, bool(makers.linkDocumentManager),
                          fromNothing(makers.linkDocumentManager));
        fillDataStoreSlot(searchFactory_, box, bool(makers.searchFactory), fromStore(makers.searchFactory));
        fillDataStoreSlot(nodeActionManager_, box, bool(makers.nodeActionManager),
                          fromStore(makers.nodeActionManager));
        fillDataStoreSlot(savedUIState_, box, bool(makers.savedUIState), fromStore(makers.savedUIState));
        fillDataStoreSlot(formsSource_, box, bool(makers.formsSource), fromStore(makers.formsSource));
        fillDataStoreSlot(pdfAttachmentSource_, box, bool(makers.pdfAttachmentSource),
                          fromStore(makers.pdfAttachmentSource));
        fillDataStoreSlot(bridgeDelegateNodeSource_, box, bool(makers.bridgeDelegateNodeSource),
                          fromStore(makers.bridgeDelegateNodeSource));
        fillDataStoreSlot(nodeDataFactory_, box, bool(makers.nodeDataFactory), fromStore(makers.nodeDataFactory));
        fillDataStoreSlot(downloadQueue_, box, bool(makers.downloadQueue), fromStore(makers.downloadQueue));

        NodeFactory::setSharedInstance(factory);
        factoryInstalled = true;

        // The node index answers channel nodes before every other source.
        std::vector<boost::shared_ptr<Zyr::Component>> components = container->getAll();
        const boost::shared_ptr<Zyr::Component> nodeIndex = nodeIndex_.get();
        const auto indexAt = std::find(components.begin(), components.end(), nodeIndex);
        if (nodeIndex && indexAt != components.end()) {
            std::rotate(components.begin(), indexAt, indexAt + 1);
        }
        for (const auto& component : components) {
            component->init();
            factory->registerComponent(component);
            registered.push_back(component);
        }

        boost::shared_ptr<LocalDataStore> localDataStore;
        try {
            localDataStore = getApp()->getLocalDataStore();
        } catch (const Application::NotInitialized&) {
            // No local store in this process.
        }
        if (localDataStore) {
            factory->registerComponent(localDataStore);
        }

        if (const boost::shared_ptr<EditingManager> editingManager = editingManager_.get()) {
            editingManager->load();
        }
    } catch (...) {
        ZYR_LOG_EXCEPTION(kDataStoreChannel, "Error loading data store");
        // The factory stays installed; it must not keep plain pointers to
        // components the failed store is about to release.
        if (factoryInstalled) {
            try {
                for (const auto& component : registered) {
                    factory->unregister(component);
                }
                for (const auto& component : registered) {
                    component->shutdown();
                }
            } catch (...) {
                ZYR_LOG_EXCEPTION(kDataStoreChannel, "Error unloading data store");
            }
        }
        throw;
    }
}

void DataStoreImpl::shutdown()
{
    if (const boost::shared_ptr<SyncController> syncController = syncController_.get()) {
        try {
            syncController->abortSync();
        } catch (...) {
            ZYR_LOG_EXCEPTION("Server", "Error aborting sync for logout");
        }
    }
    if (const boost::shared_ptr<Zyr::ComponentContainer> container = container_.get()) {
        const boost::shared_ptr<NodeFactory> factory = NodeFactory::sharedPtr();
        for (const auto& component : container->getAll()) {
            factory->unregister(component);
        }
        container->shutdownAndClearAll();
    }
    Zyr::Component::shutdown();

    auditLogQueue_.reset();
    browseSource_.reset();
    deviceLibraries_.reset();
    documentAnnotationManager_.reset();
    editingManager_.reset();
    linkDocumentManager_.reset();
    mainMenuFilter_.reset();
    menuSource_.reset();
    nodeIndex_.reset();
    pendingUploadLister_.reset();
    pinboardSource_.reset();
    recentGroupFactory_.reset();
    savedSearches_.reset();
    savedUIState_.reset();
    searchesMenuSource_.reset();
    searchFactory_.reset();
    searchRunner_.reset();
    syncController_.reset();
    syncLibraries_.reset();
    uploadQueue_.reset();
    versionedNodes_.reset();
    workspaceSource_.reset();
    formsSource_.reset();
    pdfAttachmentSource_.reset();
    bridgeDelegateNodeSource_.reset();
}

boost::filesystem::path DataStoreImpl::getBasePath() const
{
    return basePath_;
}

boost::shared_ptr<NodeFactory> DataStoreImpl::getNodeFactory()
{
    return NodeFactory::sharedPtr();
}

// The strict getters carry only the throwing function, file and line.
#define KELDAR_DATASTORE_STRICT_GETTER(Type, getter, slot)                                         \
    boost::shared_ptr<Type> DataStoreImpl::getter()                                                \
    {                                                                                              \
        if (boost::shared_ptr<Type> component = slot.get()) {                                      \
            return component;                                                                      \
        }                                                                                          \
        BOOST_THROW_EXCEPTION(MemberNotInitialized());                                             \
    }

KELDAR_DATASTORE_STRICT_GETTER(NodeIndex, getNodeIndex, nodeIndex_)
KELDAR_DATASTORE_STRICT_GETTER(SyncLibraries, getSyncLibraries, syncLibraries_)
KELDAR_DATASTORE_STRICT_GETTER(RecentGroupFactory, getRecentGroupFactory, recentGroupFactory_)
KELDAR_DATASTORE_STRICT_GETTER(SavedSearches, getSavedSearches, savedSearches_)
KELDAR_DATASTORE_STRICT_GETTER(WorkspaceSource, getWorkspaceSource, workspaceSource_)
KELDAR_DATASTORE_STRICT_GETTER(SearchesMenuSource, getSearchesMenuSource, searchesMenuSource_)
KELDAR_DATASTORE_STRICT_GETTER(SyncController, getSyncController, syncController_)
KELDAR_DATASTORE_STRICT_GETTER(AuditLogQueue, getAuditLogQueue, auditLogQueue_)
KELDAR_DATASTORE_STRICT_GETTER(DeviceLibraries, getDeviceLibraries, deviceLibraries_)
KELDAR_DATASTORE_STRICT_GETTER(VersionedNodes, getVersionedNodes, versionedNodes_)
KELDAR_DATASTORE_STRICT_GETTER(DocumentAnnotationManager, getDocumentAnnotationManager, documentAnnotationManager_)
KELDAR_DATASTORE_STRICT_GETTER(UploadQueue, getUploadQueue, uploadQueue_)
KELDAR_DATASTORE_STRICT_GETTER(PendingUploadLister, getPendingUploadLister, pendingUploadLister_)
KELDAR_DATASTORE_STRICT_GETTER(MainMenuFilter, getMainMenuFilter, mainMenuFilter_)
KELDAR_DATASTORE_STRICT_GETTER(BrowseSource, getBrowseSource, browseSource_)
KELDAR_DATASTORE_STRICT_GETTER(EditingManager, getEditingManager, editingManager_)
KELDAR_DATASTORE_STRICT_GETTER(LinkDocumentManager, getLinkDocumentManager, linkDocumentManager_)
KELDAR_DATASTORE_STRICT_GETTER(SearchFactory, getSearchFactory, searchFactory_)
KELDAR_DATASTORE_STRICT_GETTER(SavedUIState, getSavedUIState, savedUIState_)

#undef KELDAR_DATASTORE_STRICT_GETTER

// The lenient getters answer an empty pointer for an empty slot.
#define KELDAR_DATASTORE_LENIENT_GETTER(Type, getter, slot)                                        \
    boost::shared_ptr<Type> DataStoreImpl::getter()                                                \
    {                                                                                              \
        return slot.get();                                                                         \
    }

KELDAR_DATASTORE_LENIENT_GETTER(FormsSource, getFormsSource, formsSource_)
KELDAR_DATASTORE_LENIENT_GETTER(PdfAttachmentSource, getPdfAttachmentSource, pdfAttachmentSource_)
KELDAR_DATASTORE_LENIENT_GETTER(BridgeDelegateNodeSource, getBridgeDelegateNodeSource, bridgeDelegateNodeSource_)
KELDAR_DATASTORE_LENIENT_GETTER(NodeDataFactory, getNodeDataFactory, nodeDataFactory_)
KELDAR_DATASTORE_LENIENT_GETTER(DownloadQueue, getDownloadQueue, downloadQueue_)
KELDAR_DATASTORE_LENIENT_GETTER(NodeActionManager, getNodeActionManager, nodeActionManager_)

#undef KELDAR_DATASTORE_LENIENT_GETTER

boost::shared_ptr<Server> DataStoreImpl::getServer()
{
    return server_.lock();
}

bool DataStoreImpl::verifyIndex()
{
    const boost::shared_ptr<NodeIndex> index = nodeIndex_.get();
    if (hasPendingRebuild()) {
        // The user agreed to a rebuild that a stop cut short: the index may
        // be empty while the server holds everything acknowledged, so the
        // rebuild is finished before anything trusts the index.
        ZYR_WARN(kDataStoreChannel, "Finishing the index rebuild that was under way when the program stopped");
        try {
            rebuildUnderPendingMark(*getSyncController(), boost::shared_ptr<ProgressStage>());
        } catch (...) {
            ZYR_LOG_EXCEPTION(kDataStoreChannel, "Unable to finish the interrupted index rebuild");
            return false;
        }
    }
    return index->isConsistent();
}

boost::filesystem::path DataStoreImpl::rebuildPendingPath() const
{
    return basePath_ / kRebuildPendingName;
}

bool DataStoreImpl::hasPendingRebuild() const
{
    boost::system::error_code ignored;
    return boost::filesystem::exists(rebuildPendingPath(), ignored);
}

void DataStoreImpl::rebuildUnderPendingMark(SyncController& syncController,
                                            const boost::shared_ptr<ProgressStage>& stage)
{
    const auto progress = [&stage](float value) {
        if (stage) {
            stage->setStageProgress(value);
        }
    };
    syncController.abandonSync();
    progress(0.25f);
    getNodeIndex()->rebuild();
    progress(0.5f);
    getDownloadQueue()->resetDownloadQueue();
    progress(0.75f);
    if (const boost::shared_ptr<SyncAck> ack = syncController.makeSyncAck()) {
        ack->enqueue(true);
    } else {
        ZYR_ERROR("DataStoreImp", "Unable to ack after rebuild");
    }
    // The full acknowledgement is on disk (or cannot be had): the next sync
    // brings the documents back from here.
    const boost::filesystem::path pending = rebuildPendingPath();
    boost::system::error_code error;
    boost::filesystem::remove(pending, error);
    if (error) {
        ZYR_ERROR(kDataStoreChannel, "Unable to remove {0}: {1}", pending.string(), error.message());
    }
}

void DataStoreImpl::rebuildIndex(boost::shared_ptr<ProgressStage> stage)
{
    ZYR_WARN(kDataStoreChannel, "Rebuilding index");
    const boost::shared_ptr<Server> server = getServer();
    if (!server) {
        ZYR_WARN(kDataStoreChannel, "Unable to rebuild as server is not available");
        return;
    }
    if (!server->getSupportsFullAck()) {
        ZYR_WARN(kDataStoreChannel, "Unable to rebuild index as the server is too old");
        getApp()->processEvent(boost::make_shared<AppEvents::Logout>());
        return;
    }
    const boost::shared_ptr<SyncController> syncController = getSyncController();
    // On disk before anything is touched: from here a stop leaves the mark,
    // and the next start's verification does the rebuild again. A mark that
    // cannot be written fails the rebuild with the index as it was.
    LocalStorage().openWrite(Zyr::Crypto::KeyType::Unencrypted, rebuildPendingPath(),
                             [](const OutputStreamPtr& stream) { stream->get() << "index rebuild\n"; });
    rebuildUnderPendingMark(*syncController, stage);
    stage->setStageProgress(1.0f);
    getApp()->raiseEvent(boost::make_shared<AppEvents::SyncRequested>(), DispatchType::WorkerThread);
}
