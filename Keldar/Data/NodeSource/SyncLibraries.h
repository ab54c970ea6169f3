#pragma once
// SyncLibraries: the data store's synchronised libraries, node source of
// libraries and form libraries and child lister of the library root and of
// libraries. It runs the library phase of a sync and answers look-ups about
// libraries for the rest of the program. Any thread may call it.

#include "Keldar/Data/NodeSource/ChildLister.h"
#include "Keldar/Data/NodeSource/NodeSource.h"
#include "Ostrum/Component.h"

#include <boost/shared_ptr.hpp>

#include <string>

class SyncController;
namespace ServerModel {
class LibraryDTO;
}

class SyncLibraries : public NodeSource, public ChildLister, public Zyr::Component {
public:
    ~SyncLibraries() override = default;

    // The library root's children: the browse root when browsing is allowed,
    // then the synchronised libraries by title.
    virtual NodeIDListPtr syncedLibraries() = 0;
    // The libraries whose children include the node.
    virtual NodeIDListPtr librariesContainingRootSyncNode(NodeIDPtr id) = 0;
    // The first library holding a child named as the node; null when none.
    virtual NodeIDPtr libraryContainingRootNodeByNameMatch(NodeIDPtr id) = 0;
    // Runs the library phase of a sync, reporting back to the controller.
    virtual void sync(boost::shared_ptr<SyncController> syncController) = 0;
    // Announces that every synchronised library listing the node among its
    // children has changed.
    virtual void checkForInvalidatedLibraries(NodeIDPtr id) = 0;
    // Asks the server for the library list again.
    virtual void requestLibraries() = 0;
    // Marks the library root's child list as changed now and announces it,
    // so the libraries are listed again.
    virtual void invalidateLibraryRoot() = 0;
    virtual void invalidateLibrary(long long libraryId) = 0;
    virtual NodeIDListPtr findFileInLibrary(NodeIDPtr library, const std::string& fileName) = 0;
    virtual boost::shared_ptr<ServerModel::LibraryDTO> getLibraryDTO(NodeIDPtr library) = 0;
    virtual boost::shared_ptr<ServerModel::LibraryDTO> getLibraryDTO(long long libraryId) = 0;
    virtual NodeIDPtr findByUuid(const std::string& uuid) = 0;
    virtual bool isLibrarySyncedToThisDevice(long long libraryId) = 0;
    virtual void setSyncLibraryToDevice(long long libraryId, bool shouldSync) = 0;
};

using SyncLibrariesPtr = boost::shared_ptr<SyncLibraries>;
