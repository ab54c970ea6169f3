#pragma once
// DeviceLibraries: the data store's list of the libraries the user may place
// on this device, with the user's on-device choices until they are saved.
// The list comes either from the browse source's all-libraries node (when
// the security policy allows advanced library management) or from the
// device-library request; a save sends every row's choice and, once the
// server took it, asks for the library list again and for a new sync.
// Fetches and saves end in the events of DeviceLibraryEvents, raised for
// the worker pool.
//
// Threads: the user interface calls the operations; request callbacks run
// where the request layer closes them, browse completions on the UI thread.
// One recursive mutex guards the list and its rows for every change and
// every walk. getLibraryList hands out the list object itself, which stays
// the same for the component's life: walk it, and change a row's choice,
// only inside withLibraryList, which holds that mutex.

#include "Keldar/Server/Request.h"
#include "Keldar/Server/ServerRef.h"
#include "Ostrum/Component.h"
#include "Ostrum/Event.h"
#include "Ostrum/HasEventHandlers.h"
#include "Ostrum/HashCode.h"

#include <boost/enable_shared_from_this.hpp>
#include <boost/noncopyable.hpp>
#include <boost/shared_ptr.hpp>
#include <boost/signals2/connection.hpp>

#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <utility>
#include <vector>

class DataStore;
class DeviceLibrary;
class JsonWrapper;
class Node;
class NodeID;

namespace DeviceLibraryEvents {

class DeviceLibrariesEvent : public Event {
public:
    explicit DeviceLibrariesEvent(bool succeeded) : succeeded_(succeeded) {}
    bool getSucceeded() const { return succeeded_; }
    bool getFailed() const { return !succeeded_; }

private:
    const bool succeeded_;
};

// A fetch of either form ended; true when the list was obtained.
class DeviceLibrariesFetchFinished : public DeviceLibrariesEvent {
public:
    using DeviceLibrariesEvent::DeviceLibrariesEvent;
};

// A save ended; true when the server accepted it.
class DeviceLibrariesSaveFinished : public DeviceLibrariesEvent {
public:
    using DeviceLibrariesEvent::DeviceLibrariesEvent;
};

// Declared for the user interface; this component never raises it.
class DeviceLibrariesDeleteFinished : public DeviceLibrariesEvent {
public:
    using DeviceLibrariesEvent::DeviceLibrariesEvent;
};

} // namespace DeviceLibraryEvents

class DeviceLibraries : public Zyr::Component,
                        public HasHashCode,
                        private boost::noncopyable,
                        public HasEventHandlers,
                        public boost::enable_shared_from_this<DeviceLibraries>,
                        public HasDataStoreRef {
public:
    using LibraryList = std::deque<boost::shared_ptr<DeviceLibrary>>;
    using LibraryListPtr = boost::shared_ptr<LibraryList>;

    explicit DeviceLibraries(const boost::shared_ptr<DataStore>& dataStore);
    ~DeviceLibraries() override;

    // Starts a fetch in the form the security policy selects; false without
    // a server.
    bool updateLibraries();
    // True when a fetch was started or one of the same form is running.
    bool updateLibrariesWithBrowseLibraries();
    bool updateLibrariesWithDeviceLibraries();

    // The list itself, not a copy.
    LibraryListPtr getLibraryList() const { return libraries_; }
    // Runs the visitor over the list with the list's mutex held. The
    // visitor may call this component's list operations (the mutex is
    // recursive) but must not wait for another thread that does.
    void withLibraryList(const std::function<void(LibraryList&)>& visitor) const;
    // The first row of that library id; empty when none.
    boost::shared_ptr<DeviceLibrary> getDeviceLibrary(std::int64_t id) const;
    // The BrowseLibrary node of the row's library; empty when the node
    // factory has none.
    boost::shared_ptr<Node> getBrowseNode(const boost::shared_ptr<DeviceLibrary>& library) const;
    // Whether a row's choice differs from its initial state.
    bool isDirty() const;
    // Every row's choice back to its initial state.
    void reset();
    // Sends every row's choice; true when a save was sent or one is running.
    bool saveLibraries();
    // Asks the server to take the library of that node's value off this
    // device; a failure is not reported.
    void sendRemoveRequest(const NodeID& id);

    // Callbacks of the requests and the browse completion.
    void libraryFetchResponse(const JsonWrapper& object);
    void libraryFetchFinished();
    void libraryFetchFailed();
    void libraryBrowseFetchFinished();
    void librarySaveFinished();
    void librarySaveFailed();
    void requestSyncPostChange();

private:
    void raiseFinished(const EventPtr& event);

    // Created at construction and never replaced.
    const LibraryListPtr libraries_;
    mutable std::recursive_mutex listMutex_;

    // The markers of running requests, apart from the list so that request
    // callbacks never wait on a walk of the user interface.
    mutable std::mutex markersMutex_;
    bool browsePending_ = false;
    RequestPtr pendingFetch_;
    RequestPtr pendingSave_;
    // Each row of the running save with its initial state from before the
    // save, put back when the server refuses the save.
    std::vector<std::pair<boost::shared_ptr<DeviceLibrary>, bool>> stateBeforeSave_;

    boost::signals2::scoped_connection fetchSuccess_;
    boost::signals2::scoped_connection fetchFailure_;
    boost::signals2::scoped_connection fetchObjects_;
    boost::signals2::scoped_connection saveSuccess_;
    boost::signals2::scoped_connection saveFailure_;
    boost::signals2::scoped_connection removeSuccess_;
};

using DeviceLibrariesPtr = boost::shared_ptr<DeviceLibraries>;
