#include "Pontrel/Managers/CompoundFileManager.h"

#include "Pontrel/Managers/CompoundFileProcessors.h"
#include "Pontrel/application/ApplicationServices.h"
#include "Pontrel/application/BridgeEventBus.h"
#include "Pontrel/application/KeldarEventBusDispatcher.h"
#include "Pontrel/generated/Wrappers/Datastore.h"
#include "Pontrel/generated/Wrappers/Events_app.h"
#include "Pontrel/generated/Wrappers/Events_nodes.h"
#include "Pontrel/generated/Wrappers/Events_ui.h"
#include "Pontrel/generated/Wrappers/Nodes.h"
#include "Pontrel/generated/Wrappers/Sessions.h"
#include "Pontrel/helpers/FilePathPC.h"

#include "Halvik/Util/Log.h"

namespace Pontrel {

namespace {

// A handler that reaches the manager while it lives.
template <class E>
auto onQueue(const std::shared_ptr<CompoundFileManager*>& self,
             void (CompoundFileManager::*handler)(const std::shared_ptr<E>&))
{
    return [weak = std::weak_ptr<CompoundFileManager*>(self), handler](const std::shared_ptr<E>& event) {
        if (auto manager = weak.lock()) {
            ((*manager)->*handler)(event);
        }
    };
}

[[noreturn]] void failToInitialise()
{
    throw Halvik::BaseError(std::string("Could not initialise compound file processing"));
}

} // namespace

ProcessContext::ProcessContext(CompoundFileManager& manager, std::shared_ptr<CompoundFileNeedsProcessing> event)
    : manager(manager), event(std::move(event))
{
    data = this->event ? this->event->getData() : nullptr;
    if (!data) {
        failToInitialise();
    }
    node = data->getNode();
    if (!node) {
        failToInitialise();
    }
    id = node->getID();
    key = id ? id->fileName() : std::string();
    datastore = manager.app.getDataStore();
    if (!datastore) {
        failToInitialise();
    }
    bridgeDelegateNodeSource = datastore->getBridgeDelegateNodeSource();
    if (!bridgeDelegateNodeSource) {
        failToInitialise();
    }
}

CompoundFileManager::CompoundFileManager(ApplicationServices& app)
    : app(app), eventBus(app.eventBus), self_(std::make_shared<CompoundFileManager*>(this))
{
    subscriptions.subscribe(eventBus->loginSuccess(),
                            [weak = std::weak_ptr<CompoundFileManager*>(self_)](const std::shared_ptr<LoginSuccess>&) {
                                if (auto manager = weak.lock()) {
                                    (*manager)->onLoginSuccess();
                                }
                            });
    subscriptions.subscribe(eventBus->logout(),
                            [weak = std::weak_ptr<CompoundFileManager*>(self_)](const std::shared_ptr<Logout>&) {
                                if (auto manager = weak.lock()) {
                                    (*manager)->cachedInfo.removeAll(false);
                                }
                            });
    subscriptions.subscribe(eventBus->compoundFileNeedsProcessing(),
                            onQueue(self_, &CompoundFileManager::onCompoundFileNeedsProcessing));
}

CompoundFileManager::~CompoundFileManager()
{
    self_.reset();
    subscriptions.unsubscribeAll();
}

void CompoundFileManager::onLoginSuccess()
{
    cachedInfo.removeAll(false);
    try {
        if (const auto datastore = app.getDataStore()) {
            removeStaleExpansionsOnce(datastore);
        }
    } catch (...) {
        Halvik::Log::error("Could not remove earlier mail expansions", std::current_exception());
    }
}

void CompoundFileManager::onCompoundFileNeedsProcessing(const std::shared_ptr<CompoundFileNeedsProcessing>& event)
{
    try {
        ProcessContext context(*this, event);
        removeStaleExpansionsOnce(context.datastore);
        const std::shared_ptr<Processor> processor = findProcessor(context);
        const std::shared_ptr<std::mutex> turn = nodeLock(context.key);
        const std::lock_guard ownTurn(*turn);
        const std::shared_lock writing(expansionGuard_);
        processor->process(context);
    } catch (...) {
        const std::shared_ptr<NodeID> id = event ? event->getID() : nullptr;
        Halvik::Log::error("Failed to process " + (id ? id->fileName() : std::string()), std::current_exception());
        if (const std::shared_ptr<NodeData> data = event ? event->getData() : nullptr) {
            data->processingEnded(true);
        }
    }
}

std::shared_ptr<Processor> CompoundFileManager::findProcessor(const ProcessContext& context)
{
    const bool isOutlook = NodeData::isOutlookMessageFile(context.node);
    if (context.id && context.id->isCompoundFileMember()) {
        if (const auto info = cachedInfo[context.key]; info && info->processor) {
            const auto written = std::dynamic_pointer_cast<FileAlreadyExistsProcessor>(info->processor);
            if (written && isOutlook) {
                return std::make_shared<MSGFileProcessor>(written->path);
            }
            return info->processor;
        }
    } else if (isOutlook) {
        return std::make_shared<MSGFileProcessor>();
    }
    throw ProcessingError("Could not find a processor for " + context.key);
}

std::shared_ptr<std::mutex> CompoundFileManager::nodeLock(const std::string& key)
{
    const std::lock_guard lock(nodeLocksLock_);
    for (auto it = nodeLocks_.begin(); it != nodeLocks_.end();) {
        it = it->second.expired() ? nodeLocks_.erase(it) : std::next(it);
    }
    std::shared_ptr<std::mutex> found = nodeLocks_[key].lock();
    if (!found) {
        found = std::make_shared<std::mutex>();
        nodeLocks_[key] = found;
    }
    return found;
}

void CompoundFileManager::setInfo(const CachedNodeInfo& info)
{
    if (info.id) {
        cachedInfo.set(info.id->fileName(), info);
    }
}

std::optional<CachedNodeInfo> CompoundFileManager::getInfo(const std::shared_ptr<NodeID>& id) const
{
    return id ? cachedInfo[id->fileName()] : std::nullopt;
}

Halvik::FilePathPtr CompoundFileManager::rootFolder(const std::shared_ptr<DataStore>& datastore)
{
    const FilePathPC base = datastore->getBasePath();
    if (base.path().empty()) {
        return nullptr;
    }
    return filePath(base.path()) / rootFolderName;
}

Halvik::FilePathPtr CompoundFileManager::getNodeExpansionBasePath(const std::shared_ptr<DataStore>& datastore,
                                                                 const std::shared_ptr<Node>& node)
{
    const Halvik::FilePathPtr root = rootFolder(datastore);
    if (!root) {
        throw Halvik::BaseError(std::string("The data store has no folder"));
    }
    root->mkdirsNoThrow();
    std::string hash;
    if (const auto factory = datastore->getNodeDataFactory()) {
        if (const auto info = factory->getNodeDataInfoIfFileAndDataExist(node)) {
            hash = info->getDataHash();
        }
    }
    const std::shared_ptr<NodeID> id = node->getID();
    return root / expandedNodesFolderName / (id ? id->fileName() : std::string()) /
           (hash.empty() ? unknownHash : hash);
}

void CompoundFileManager::removeExpansions(const std::shared_ptr<DataStore>& datastore)
{
    const Halvik::FilePathPtr root = rootFolder(datastore);
    if (!root) {
        return;
    }
    const std::unique_lock removing(expansionGuard_);
    if (root->exists()) {
        root->deleteNoThrow();
    }
}

void CompoundFileManager::removeStaleExpansionsOnce(const std::shared_ptr<DataStore>& datastore)
{
    const FilePathPC base = datastore->getBasePath();
    // Held through the removal, so that no expansion of the store starts
    // before the stale one is gone.
    const std::lock_guard lock(cleanedLock_);
    if (cleaned_.count(base.path()) == 0) {
        removeExpansions(datastore);
        cleaned_.insert(base.path());
    }
}

} // namespace Pontrel
