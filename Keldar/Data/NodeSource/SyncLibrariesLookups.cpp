// The look-ups other parts of the program make among the synchronised
// libraries, and the request that changes whether a library is synchronised
// to this device.
#include "Keldar/Data/NodeSource/SyncLibrariesImpl.h"

#include "Keldar/Application.h"
#include "Keldar/Data/DataStore.h"
#include "Keldar/Data/Node.h"
#include "Keldar/Data/NodeFactory.h"
#include "Keldar/Data/Search.h"
#include "Keldar/Data/SyncController.h"
#include "Keldar/Generated/ServerModel/ChangeLibrarySyncStatusRequest.h"
#include "Keldar/Generated/ServerModel/LibraryDTO.h"
#include "Keldar/Server/Server.h"
#include "Keldar/ServerModelImpl/DeviceLibraryManagementController.h"
#include "Ostrum/Debug/Channel.h"

#include <boost/make_shared.hpp>

#include <algorithm>

namespace {

// Two ways of reading run side by side here. The record, uuid and file-name look-ups take the map
// pointer once through currentMap and work on that snapshot, so a load that swaps the map midway
// does not disturb them. The two searches for a root node hold the libraries lock from start to
// end and walk resolved nodes through visitLibraryChildren, which starts from allLibs. The change
// of a library's sync status reads no map at all: it sends a request, and its effect comes back
// only through a later sync.
const char* const kSyncLibrariesLookupChannel = "SyncLibraries";

// Lets the log lines print an identity that may be null, since a null identity is one of the cases
// they report.
std::string syncLibrariesIdText(const NodeIDPtr& id)
{
    return id ? id->toString() : std::string("null");
}

} // namespace

// Before the first load there is no map and the list is empty, never null; visitLibraryChildren
// dereferences it unchecked. Holders without a node have no identity to give and are left out.
NodeIDListPtr SyncLibrariesImpl::allLibs()
{
    const auto list = boost::make_shared<NodeIDList>();
    if (const LibrariesMapPtr map = currentMap()) {
        for (const LibraryHolder& holder : map->getValues()) {
            if (holder.node) {
                list->push_back(holder.node->getIDPtr());
            }
        }
    }
    return list;
}

NodeIDListPtr SyncLibrariesImpl::librariesContainingRootSyncNode(NodeIDPtr id)
{
    // Taken before the walk so that no load can replace the map between listing the libraries and
    // resolving their children.
    std::lock_guard<std::recursive_mutex> lock(librariesMutex_);
    const auto result = boost::make_shared<NodeIDList>();
    const boost::shared_ptr<DataStore> dataStore = getDataStore();
    if (!getServer() || !dataStore) {
        ZYR_ERROR(kSyncLibrariesLookupChannel, "Could not get the Server in librariesContainingRootSyncNode({0})",
                  syncLibrariesIdText(id));
        return result;
    }
    NodeFactory& factory = *dataStore->getNodeFactory();
    // A null identity is not handed to the factory; it ends in the same branch as one that does
    // not resolve, with an empty list.
    const NodePtr root = id ? factory.getNode(id) : NodePtr();
    if (!root) {
        ZYR_ERROR(kSyncLibrariesLookupChannel, "Could not get the root node in librariesContainingRootSyncNode({0})",
                  syncLibrariesIdText(id));
        return result;
    }
    ZYR_DEBUG(kSyncLibrariesLookupChannel, "Looking for libraries containing {0} ({1})", root->getChannelPath(),
              syncLibrariesIdText(id));
    visitLibraryChildren(factory, [&](const NodeIDPtr& library, const NodeIDPtr& childID, const NodePtr& child) {
        ZYR_DEBUG(kSyncLibrariesLookupChannel, "Testing if node {0} ({1}) is {2} ({3})",
                  child ? child->getChannelPath() : std::string(), syncLibrariesIdText(childID),
                  root->getChannelPath(), syncLibrariesIdText(id));
        // Values only: a browse identity of the same node matches too.
        if (child && child->getID().getValue() == root->getID().getValue()) {
            // One entry is added per matching child, not per library: if library 5 lists two
            // identities of value 70 and the root has value 70, library 5 appears twice.
            result->push_back(library);
        }
        // False keeps the walk going through the remaining libraries, so the walk's own result is
        // null and is ignored.
        return false;
    });
    return result;
}

// Compares titles, not identities, so the library found may list a different node that merely has
// the same title. With several candidates the first in the map's order wins.
NodeIDPtr SyncLibrariesImpl::libraryContainingRootNodeByNameMatch(NodeIDPtr id)
{
    std::lock_guard<std::recursive_mutex> lock(librariesMutex_);
    const boost::shared_ptr<DataStore> dataStore = getDataStore();
    if (!getServer() || !dataStore) {
        ZYR_ERROR(kSyncLibrariesLookupChannel, "Could not get the Server in libraryContainingRootNodeByNameMatch({0})",
                  syncLibrariesIdText(id));
        return NodeIDPtr();
    }
    NodeFactory& factory = *dataStore->getNodeFactory();
    const NodePtr root = id ? factory.getNode(id) : NodePtr();
    if (!root) {
        return NodeIDPtr();
    }
    return visitLibraryChildren(factory, [&root](const NodeIDPtr&, const NodeIDPtr&, const NodePtr& child) {
        return child && child->getTitle() == root->getTitle();
    });
}

// Both callers hold the libraries lock. It has to be recursive, because resolving nodes and their
// child lists can come back into this object on the same thread.
NodeIDPtr SyncLibrariesImpl::visitLibraryChildren(NodeFactory& factory, const ChildVisitor& visit)
{
    const NodeIDListPtr libraries = allLibs();
    for (const NodeIDPtr& library : *libraries) {
        const NodePtr libraryNode = factory.getNode(library);
        // An unresolved library is skipped without a call to the visitor, whereas an unresolved
        // child is passed on as null, so each visitor must test the child first.
        if (!libraryNode) {
            continue;
        }
        for (const NodeIDPtr& childID : libraryNode->getAllChildIDs(Node::RegenerateSync)) {
            if (visit(library, childID, factory.getNode(childID))) {
                return library;
            }
        }
    }
    return NodeIDPtr();
}

boost::shared_ptr<ServerModel::LibraryDTO> SyncLibrariesImpl::getLibraryDTO(NodeIDPtr library)
{
    if (!library) {
        return {};
    }
    // Only the value counts: an identity of another class with value 12 yields the record of
    // library 12.
    return getLibraryDTO(static_cast<long long>(library->getValue()));
}

boost::shared_ptr<ServerModel::LibraryDTO> SyncLibrariesImpl::getLibraryDTO(long long libraryId)
{
    const LibrariesMapPtr map = currentMap();
    return map ? map->getPtr(libraryId).record : boost::shared_ptr<ServerModel::LibraryDTO>();
}

NodeIDListPtr SyncLibrariesImpl::findFileInLibrary(NodeIDPtr library, const std::string& fileName)
{
    // The map is keyed by value alone, so without this class test a channel node of value 12 would
    // be searched as if it were library 12.
    if (!library || !(library->isLibrary() || library->isFormLibrary())) {
        return {};
    }
    const LibrariesMapPtr map = currentMap();
    if (!map) {
        return {};
    }
    const boost::optional<LibraryHolder> holder = map->getOptional(library->getValue());
    const NodeIDListPtr children = holder ? holder->children() : NodeIDListPtr();
    // Only a missing child list ends here; a list that is present but empty still goes to the
    // search.
    if (!children) {
        return {};
    }
    // The name reaches the index as one term, never as query text.
    const auto search = boost::make_shared<Search>(
        Search::Programmatic(), Search::makeFilenameInNodeListQuery(*children, fileName), Search::NodeOrder,
        Search::Ascending, Search::DEFAULT_MAX_RESULTS);
    return Search::perform(search);
}

NodeIDPtr SyncLibrariesImpl::findByUuid(const std::string& uuid)
{
    const LibrariesMapPtr map = currentMap();
    if (!map) {
        return NodeIDPtr();
    }
    // A linear walk, as the map has no key by uuid. Libraries from the legacy import carry no
    // record and so cannot be found this way.
    for (const auto& entry : map->getEntries()) {
        const LibraryHolder& holder = entry.second;
        if (holder.record && holder.node && holder.record->getUuid() == uuid) {
            return holder.node->getIDPtr();
        }
    }
    return NodeIDPtr();
}

bool SyncLibrariesImpl::isLibrarySyncedToThisDevice(long long libraryId)
{
    const NodeIDListPtr synced = syncedLibraries();
    return std::any_of(synced->begin(), synced->end(),
                       [libraryId](const NodeIDPtr& id) { return id->getValue() == libraryId; });
}

// Without a server, controller or request it returns silently; the caller gets no sign that
// nothing was sent.
void SyncLibrariesImpl::setSyncLibraryToDevice(long long libraryId, bool shouldSync)
{
    const boost::shared_ptr<Server> server = getServer();
    if (!server) {
        return;
    }
    const boost::shared_ptr<ServerModel::DeviceLibraryManagementController> controller =
        server->getDeviceLibraryManagementController();
    if (!controller) {
        return;
    }
    const auto body = ServerModel::ChangeLibrarySyncStatusRequest::make();
    body->setLibraryId(libraryId);
    body->setShouldSync(shouldSync);
    const RequestPtr request = controller->makeRequestForChangeLibrarySyncStatus(body);
    if (!request) {
        return;
    }
    // The map changes only with the library sync the server's answer asks for.
    const boost::weak_ptr<SyncController> syncController = getApp()->getSyncController();
    // The weak pointer keeps a waiting request from prolonging the sync controller's life; if the
    // controller is gone when the answer comes, no sync is asked for. Only success is connected,
    // so a failed request triggers nothing here.
    request->getSignals().success.connect([syncController](const RequestPtr&) {
        if (const boost::shared_ptr<SyncController> controller = syncController.lock()) {
            controller->syncRequested(false);
        }
    });
    // Queued only after the handler is connected, since an answer arriving earlier would find no
    // one to ask for the sync.
    request->enqueue(RequestPriority::High);
}
