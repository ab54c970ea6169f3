/*
 * Prepares the forms folders, clears old archive entries, ties the source to the event bus and
 * answers node and child look-ups. After construction, subscribeToEvents must follow once a shared
 * pointer owns the source; the destructor drops the subscriptions. A node look-up tries the cache
 * first, then the store's index for form instances or the browse source for channel nodes, and
 * instances found in the index enter both caches under cacheMutex. Child lists come from the
 * library info or from a search by the submenu's state, parent and upload destination.
 */
#include "Keldar/Data/NodeSource/FormsSourceImpl.h"
#include "Ostrum/ExceptionBase.h"

#include "Keldar/Data/DataStore.h"
#include "Keldar/Data/Node.h"
#include "Keldar/Data/NodeSource/BrowseSource.h"
#include "Keldar/Data/NodeSource/FormMetadata.h"
#include "Keldar/Data/NodeSource/NodeIndex.h"
#include "Keldar/Data/SyncEvents.h"
#include "Keldar/Workflow/NodeEvents.h"
#include "Ostrum/Debug/Channel.h"
#include "Ostrum/Debug/ChannelContainer.h"
#include "Ostrum/EventBus.h"
#include "Ostrum/FileSystem.h"
#include "Ostrum/StringUtil.h"
#include "Tarsik/LuceneHelpers.h"

#include <boost/filesystem/operations.hpp>

#include <ctime>

namespace {

const char* const kFormsSourceChannel = "FormsSource";
// Archive deletions report on a channel of their own.
const char* const kFormSourceArchiveChannel = "FormSource";

// The handlers of the event subscriptions, each holding the source weakly.
using FormsSourceHandler = WeakEventFunctor<FormsSourceImpl>::MemberHandler;

} // namespace

FormsSourceImpl::FormsSourceImpl(const boost::shared_ptr<DataStore>& dataStore) : HasDataStoreRef(dataStore)
{
    registerAsChildLister(NodeClasses::FormLibrary);
    registerAsNodeSource(NodeClasses::FormSubmenu);
    registerAsChildLister(NodeClasses::FormSubmenu);
    registerAsNodeSource(NodeClasses::FormInstance);

    // The data store must not be null here, as its base path is read at once.
    formsFolder = dataStore->getBasePath() / "forms";
    Zyr::filesystem::create_private_directories(formsFolder);
    dataFolder = formsFolder / "data";
    indexFolder = formsFolder / "index";
    archiveFolder = formsFolder / "archive";
    Zyr::filesystem::create_private_directories(dataFolder);
    Zyr::filesystem::create_private_directories(indexFolder);
    Zyr::filesystem::create_private_directories(archiveFolder);

    // Must come after the archive folder is made, since the directory iterator throws on a missing
    // folder.
    sweepArchive();

    const boost::shared_ptr<Zyr::Channel> channel = Zyr::ChannelContainer::GetChannel(kFormsSourceChannel);
    // Lowers the threshold only when it stands above TRACE; a lower one is kept.
    if (channel->GetThreshold() > Zyr::Channel::TRACE) {
        channel->SetThreshold(Zyr::Channel::TRACE);
    }
}

FormsSourceImpl::~FormsSourceImpl()
{
    unsubscribeAll();
}

void FormsSourceImpl::sweepArchive()
{
    const std::time_t now = std::time(nullptr);
    for (boost::filesystem::directory_iterator entry(archiveFolder), end; entry != end; ++entry) {
        const boost::filesystem::path path = entry->path();
        const double age = std::difftime(now, boost::filesystem::last_write_time(path));
        // Age counts in seconds from the last write, and an entry exactly at archiveMaxAge stays.
        if (age <= archiveMaxAge) {
            continue;
        }
        ZYR_WARN(kFormsSourceChannel, "Removing backup from Archive folder as its older than 28 days. {0}",
                 path.string());
        // Taking the error as a code lets a failed deletion be logged while the sweep goes on to
        // the next entry; the next construction meets the file again.
        boost::system::error_code error;
        Zyr::filesystem::remove(path, error);
        if (error) {
            ZYR_WARN(kFormSourceArchiveChannel, "Unable to delete archive: {0} file because of error: {1}",
                     path.string(), error.message());
        }
    }
}

void FormsSourceImpl::subscribeToEvents()
{
    const FormsSourceHandler onPropertiesUpdated = [](const FormsSourceImplPtr& source, const EventPtr& event) {
        source->onNodePropertiesUpdated(event);
    };
    const FormsSourceHandler onUploadFailed = [](const FormsSourceImplPtr& source, const EventPtr& event) {
        source->onNodeSourceUploadFailed(event);
    };
    const FormsSourceHandler onDeleted = [](const FormsSourceImplPtr& source, const EventPtr& event) {
        source->onNodeDeleted(event);
    };
    const FormsSourceHandler onDataProcessed = [](const FormsSourceImplPtr& source, const EventPtr& event) {
        source->onNodeDataProcessed(event);
    };
    const FormsSourceHandler onIndexRebuilt = [](const FormsSourceImplPtr& source, const EventPtr&) {
        source->rebuildFormIndex();
    };
    EventBus::subscribeWeak(this, onPropertiesUpdated, nextHandlerId(), typeid(NodeEvents::NodePropertiesUpdated));
    EventBus::subscribeWeak(this, onUploadFailed, nextHandlerId(), typeid(NodeEvents::UploadAborted));
    EventBus::subscribeWeak(this, onDeleted, nextHandlerId(), typeid(NodeEvents::NodeDeleted));
    EventBus::subscribeWeak(this, onDataProcessed, nextHandlerId(), typeid(NodeEvents::NodeDataProcessed));
    // A stopped download runs the same handler as processed data, under a handler id of its own.
    EventBus::subscribeWeak(this, onDataProcessed, nextHandlerId(), typeid(NodeEvents::NodeDataDownloadStopped));
    EventBus::subscribeWeak(this, onIndexRebuilt, nextHandlerId(), typeid(SyncEvents::IndexRebuildComplete));
}

NodePtr FormsSourceImpl::getNode(const NodeID& id)
{
    // The lock covers the cache look-up and is free again during the index query, so threads that
    // miss together may each build a node; the one stored last stays in the cache.
    if (const NodeIDPtr key = id.clone()) {
        const std::lock_guard<std::recursive_mutex> lock(cacheMutex);
        const auto cached = nodeCache.find(key);
        if (cached != nodeCache.end()) {
            return cached->second;
        }
    }
    if (id.isFormInstance()) {
        const boost::shared_ptr<NodeIndex> index = nodeIndexOf(getDataStore());
        if (!index) {
            return {};
        }
        const NodePtr node = index->getNodeFromIndex(id);
        if (!node) {
            return {};
        }
        // The record keeps this same node, so its getNode returns the cached node instead of
        // building a second one.
        const FormMetadataPtr metadata = FormMetadata::make(node);
        const std::lock_guard<std::recursive_mutex> lock(cacheMutex);
        // Both entries go in under one lock, so no other thread holding cacheMutex sees the new
        // node without its record.
        nodeCache[id.clone()] = node;
        metadataCache[id.clone()] = metadata;
        return node;
    }
    if (id.isBrowseChannelNode()) {
        const DataStorePtr store = getDataStore();
        if (!store) {
            return {};
        }
        return store->getBrowseSource()->getNode(id);
    }
    // A submenu can come only from the cache: no branch here loads one, so an uncached submenu id
    // gives null.
    return {};
}

NodeIDListPtr FormsSourceImpl::listChildrenFor(const NodeID& id)
{
    if (id.isFormLibrary()) {
        // A clone goes out, so a caller that changes its list leaves the library info's own list
        // as it was.
        return Zyr::clone(getFormLibraryInfo(id).children);
    }
    if (!id.isFormSubmenu()) {
        return {};
    }
    const NodePtr submenu = getNode(id);
    if (!submenu) {
        return {};
    }
    const std::string state = submenu->getState();
    if (state.empty()) {
        return {};
    }
    const std::int64_t library = submenu->hasChannelParent() ? submenu->getChannelParent() : 0;
    // Stays null without an upload destination, and the search then goes by library and state
    // alone. With destination 40 it asks for a channel parent from 40 to 40 or a sync time from 0
    // to 0, equal bounds making each range an exact match.
    QueryPtr extraQuery;
    if (const NodeIDPtr destination = submenu->getUploadDestination()) {
        // Instances filed in the upload folder, or never synchronised.
        extraQuery = Lucene::newBooleanOrQuery(
            Lucene::newLongRangeQuery(Node::FIELD_CHANNEL_PARENT, destination->getValue(), destination->getValue()),
            Lucene::newLongRangeQuery(Node::FIELD_SYNC_TIME, 0, 0));
    }
    try {
        return listFormsInLibraryMatching(library, state, extraQuery);
    } catch (...) {
        // A failed search is logged with its parameters and answered with null, the same answer as
        // for an unknown submenu.
        ZYR_WARN(kFormsSourceChannel, "FOR-821 exception: params '{0}' '{1}' '{2}' '{3}' NodeID {4}", library,
                 metadataField + ".state", state,
                 extraQuery ? Lucene::toUTF8(extraQuery->toString()) : std::string("null"), id.toString());
        return {};
    }
}

// The id plays no part: the answer is worked out from since alone, alike for libraries and
// submenus.
Time::SteadyTimePoint FormsSourceImpl::getChildListExpiryFor(const NodeID&, Time::SteadyTimePoint since)
{
    return staleAtEveryLook(since);
}

// The signed value alone names the file, so -4 gives data/-4, and the unqueued-save flag's path is
// built on this one. The instance must not be null; the library may be.
boost::filesystem::path FormsSourceImpl::getPathForInstanceData(NodeIDPtr, NodeIDPtr instance)
{
    return dataFolder / StringUtil::toString(static_cast<long long>(instance->getValue()));
}

boost::shared_ptr<NodeIndex> FormsSourceImpl::nodeIndexOf(const DataStorePtr& store)
{
    if (!store) {
        return {};
    }
    try {
        // The getter reports a missing index by throwing, which becomes null here so that callers
        // need one check for both a missing store and a missing index; other exception types pass
        // through.
        return store->getNodeIndex();
    } catch (const Zyr::ExceptionBase&) {
        // The store's strict getter: no index in this store.
        return {};
    }
}
