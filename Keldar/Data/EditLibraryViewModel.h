#pragma once
// EditLibraryViewModel: the model behind the library editor and the
// add-to-library command. It holds the library record being edited or
// created, the node the editor was opened for (the action node) and the
// edits of the library's member list, sends the library-management
// requests (save, delete, sync status, add one node, a node's size) and
// reports every outcome twice: through its per-object signal, fired on the
// UI thread, and as an EditLibraryEvents event raised for the worker pool,
// carrying the current record.
//
// Threads: the operations are called from the UI thread and return at
// once. Request handlers run where the request layer closes the request;
// the invalidation handler on the thread that invalidated the node. Those
// handlers change the member lists and the node size while the UI thread
// reads them, so one mutex guards that state (never held while a signal
// fires). A request in flight holds the model until it has closed; the
// invalidation slot holds it weakly.

#include "Keldar/Data/Library.h"
#include "Keldar/Data/NodeID.h"
#include "Keldar/Data/NodeIDCollections.h"
#include "Keldar/Server/Request.h"
#include "Keldar/Server/ServerRef.h"
#include "Keldar/Server/UserList.h"
#include "Ostrum/Event.h"
#include "Ostrum/HashCode.h"

#include <boost/enable_shared_from_this.hpp>
#include <boost/optional.hpp>
#include <boost/shared_ptr.hpp>
#include <boost/signals2/connection.hpp>
#include <boost/signals2/signal.hpp>

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <set>
#include <string>

class Node;

namespace ServerModel {
class DeleteLibraryResponse;
class SaveLibraryResponse;
} // namespace ServerModel

class EditLibraryViewModel : public boost::enable_shared_from_this<EditLibraryViewModel>,
                             public HasHashCode,
                             public HasServerRef {
public:
    using NodePtr = boost::shared_ptr<Node>;
    using Ptr = boost::shared_ptr<EditLibraryViewModel>;

    // No server, nodes or record: every operation does nothing.
    EditLibraryViewModel();
    // Stores them; the record stays empty until postConstruct.
    EditLibraryViewModel(const boost::shared_ptr<Server>& server, NodePtr actionNode, NodePtr parentNode);
    ~EditLibraryViewModel() override;

    // A model over the action node, which edits that library when it is a
    // library node and otherwise creates a new library starting with it.
    static Ptr newEditLibraryViewModel(const boost::shared_ptr<Server>& server, NodePtr actionNode,
                                       NodePtr parentNode);
    static Ptr newCreateLibraryViewModel(const boost::shared_ptr<Server>& server);
    void postConstruct();

    NodePtr getActionNode() const { return actionNode_; }
    LibraryPtr getLibrary() const { return library_; }
    bool isEditingExistingLibrary() const { return editingExisting_; }
    // The display text of the node size; empty until a size answer came.
    std::string getNodeSize() const;
    bool hasNodeSizeValue() const;
    std::int64_t getNodeSizeValueNonOpt() const;
    bool isEditable() const;
    bool getCanEditForcedSync() const;
    // The cached list of the server's users and groups; empty without a
    // server.
    UserListPtr getAllUsers() const;
    // The member list to show: the server's members, plus added, minus
    // removed, ordered by node type and id.
    NodeIDListPtr getLibraryContents();

    void addLibraryChannelNode(const NodeIDPtr& id);
    // An index into the list last computed; one outside it is ignored.
    void removeLibraryChannelNode(int index);
    void requestNodeSize();
    void addActionNodeToLibrary(const NodePtr& library);
    // Does nothing while a save is outstanding.
    void saveLibrary();
    void deleteLibrary();
    // Its outcome is reported only when it closes while a save is
    // outstanding; the user interface does not call it.
    void changeLibrarySyncStatusTo(bool shouldSync);
    void clearCachedUsers() const;

    // Fired on the UI thread, one per outcome.
    boost::signals2::signal<void()> nodeSizeChanged;
    boost::signals2::signal<void()> addNodeToLibrarySucceeded;
    boost::signals2::signal<void(std::string)> addNodeToLibraryFailed;
    boost::signals2::signal<void()> libraryContentsUpdated;
    boost::signals2::signal<void(std::int64_t)> saveLibrarySucceeded;
    boost::signals2::signal<void(std::string)> saveLibraryFailed;
    boost::signals2::signal<void()> deleteLibrarySucceeded;
    boost::signals2::signal<void(std::string)> deleteLibraryFailed;

private:
    using NodeIDSet = std::set<NodeIDPtr, NodeIDPtrComparer>;

    void childrenInvalidated(const NodeIDPtr& id);
    void fillServerContents();
    NodeIDListPtr computeLibraryContents();
    void sizeArrived(const JsonWrapperPtr& answer);
    void sizeFailed();
    void addClosed(const RequestPtr& request);
    void saveSucceeded(const boost::shared_ptr<ServerModel::SaveLibraryResponse>& response);
    void saveFailed(const RequestPtr& request);
    void saveClosed(const RequestPtr& request);
    void deleteSucceeded(const boost::shared_ptr<ServerModel::DeleteLibraryResponse>& response);
    void deleteFailed(const RequestPtr& request);
    void raiseSyncRequested() const;
    // Fires the signal on the UI thread with the model held, then raises
    // the event for the worker pool.
    void sendOutcome(std::function<void(EditLibraryViewModel&)> fire, const EventPtr& event);

    // Guards the node size and the member lists.
    mutable std::recursive_mutex editMutex_;
    NodePtr actionNode_;
    NodePtr parentNode_;
    LibraryPtr library_;
    bool editingExisting_ = false;
    boost::optional<std::int64_t> nodeSize_;
    std::string nodeSizeText_;
    NodeIDListPtr serverContents_;
    NodeIDListPtr libraryContents_;
    NodeIDSet added_;
    NodeIDSet removed_;
    std::atomic<bool> readyToSave_{true};
    bool contentsChanged_ = false;
    boost::signals2::scoped_connection invalidation_;
};

using EditLibraryViewModelPtr = boost::shared_ptr<EditLibraryViewModel>;
