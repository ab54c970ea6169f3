#pragma once
// NodeData: the local binary data of one node (the content file of a
// document as downloaded, copied or extracted onto the device) and its life
// cycle: fetched, emplaced at the read path, processed once by a
// preparation step the class chooses, reported stale, removed. Presence is
// the read path existing on disk; the processing state is three flags.
//
// Every life-cycle step takes the object's recursive lock for its whole
// duration and emits its class-wide signals while holding it, so a
// subscriber may call back into the same object on the same thread; most
// steps also raise a node event for the worker pool. A processing run posts
// its preparation step to the worker pool, and applies its began and ended
// reports on the serial main worker queue, so a run's began always precedes
// its ended, also when the step throws. Callers that read several flags
// consistently hold the lock through lock()/unlock() (NodeData is Lockable).
//
// One run at a time: every run has a number, and the worker's reports apply
// only while their run is the live one and not cancelled. A cancelled run
// ends once, through its cancellation on the main worker queue; whatever its
// step still reports is discarded. An emplacement during a run cancels it and
// starts the next run when the cancelled one has ended, and preparation steps
// of one object never overlap. The compound-file handler's processingStarted
// and processingEnded carry no number and act on the live run.
//
// Always owned by a shared pointer: signals and posted tasks carry a strong
// reference. Any thread may call anything. The read path and the encrypted
// flag are set before the object is shared or under its lock.

#include "Keldar/Data/NodeID.h"
#include "Ostrum/AtomicPtr.h"
#include "Ostrum/Error.h"

#include <boost/enable_shared_from_this.hpp>
#include <boost/filesystem/path.hpp>
#include <boost/signals2/signal.hpp>

#include <fmt/ostream.h>

#include <atomic>
#include <cstdint>
#include <iosfwd>
#include <mutex>
#include <string>

class Event;
class InputStream;
class TemporaryNonsecureFile;

class NodeData : public boost::enable_shared_from_this<NodeData> {
public:
    using Signal = boost::signals2::signal<void(boost::shared_ptr<NodeData>)>;
    using ResultSignal = boost::signals2::signal<void(boost::shared_ptr<NodeData>, Zyr::Error)>;

    static Signal signalFileBecamePresent;
    static Signal signalFileBecameAbsent;
    static Signal signalFileBecameStale;
    static Signal signalFileProcessingBegan;
    static ResultSignal signalFileProcessingEnded;
    static Signal signalFileFetchingBegan;
    static ResultSignal signalFileFetchingEnded;
    // Every step but fileEmplaced, after its own signal.
    static Signal signalFileStateChanged;

    // Keeps a clone of the identity and the node (which may be empty).
    NodeData(const NodeID& nodeID, const boost::filesystem::path& readPath, bool dataEncrypted,
             const NodePtr& node);
    NodeData(const NodeData&) = delete;
    NodeData& operator=(const NodeData&) = delete;
    virtual ~NodeData();

    const NodeID& getNodeID() const;
    // The stored pointer, not a copy.
    NodeIDPtr getNodeIDPtr() const { return nodeID_; }
    const boost::filesystem::path& getReadPath() const { return readPath_; }
    void setReadPath(const boost::filesystem::path& readPath) { readPath_ = readPath; }
    bool isDataEncrypted() const { return dataEncrypted_; }
    void setDataEncrypted(bool dataEncrypted) { dataEncrypted_ = dataEncrypted; }

    // Whether anything stands at the read path (a folder counts); failures
    // other than a missing path throw boost::filesystem::filesystem_error.
    bool isFilePresent() const;
    // A run has started and not ended.
    bool isProcessing() const { return processing_; }
    // The last run ended without error.
    bool isFileProcessed() const { return processed_; }
    // The last run ended with an error.
    bool isFailed() const { return failed_; }
    NodePtr getNode() const { return node_.get(); }

    void lock() { mutex_.lock(); }
    bool try_lock() { return mutex_.try_lock(); }
    void unlock() { mutex_.unlock(); }

    // The file is in place: notifies and starts a run; a running run is
    // cancelled first and the new run starts once it has ended.
    void fileEmplaced();
    // Cancels a running run (and a run waiting to start) and forgets a
    // processing result, then notifies.
    void fileRemoved();
    void newerDataPending();
    void downloadStarted();
    void downloadStopped(Zyr::Error result);
    // Starts a run: compound files are handed to their handler through
    // NodeEvents::CompoundFileNeedsProcessing; other files have the
    // preparation step posted to the worker pool.
    void startProcessing();
    // Posts implCancelProcessing for the live run to the main worker queue,
    // where it ends that run unless it has ended already; from here on the
    // run's own reports are discarded. No flag changes here.
    void cancelProcessing();
    void processingStarted();
    void processingEnded(Zyr::Error result);
    // The compound-file handler's form: true means ended with an error.
    void processingEnded(bool failed);
    void resetProcessedData();

    // The processing step of the live run (called by the compound-file
    // handler on its thread): posts began, runs implStartProcessing, posts
    // ended. A failure ends the run with an error, posted like any end.
    virtual void startProcessingMain();

    // The decrypted content; LocalStorage::FileOpenError when the file is
    // missing or cannot be opened.
    boost::shared_ptr<InputStream> makeReadStream() const;
    // A plain copy of the node's own data file (the path the object was made
    // with, whatever the read path points at since) named `fileName` among
    // the decrypted copies; empty when the file is missing or the copy fails.
    boost::shared_ptr<TemporaryNonsecureFile> copyToTempFile(std::string fileName);

    // An Outlook message: by content type, or by a ".msg" title when the
    // type is empty, generic or mentions Outlook.
    static bool isOutlookMessageFile(const NodePtr& node);
    static bool isSupportedCompoundFile(const NodePtr& node);
    bool isCompoundFileOrCompoundFileMember() const;
    // A plain compound file on disk, which the viewer opens in place.
    bool getShouldOpenFileDirectlyFromPath() const;

protected:
    // The preparation step of the class; runs without the lock.
    virtual Zyr::Error implStartProcessing();
    // Ends the run as failed.
    virtual void implCancelProcessing();
    virtual void implResetProcessedData();

private:
    void raiseAboutNode(const boost::shared_ptr<Event>& event) const;
    // The processing step of the numbered run; does nothing for a run that
    // is no longer live or was cancelled.
    void runStep(std::uint64_t run);
    bool isLiveRun(std::uint64_t run) const;
    void runStarted(std::uint64_t run);
    void runEnded(std::uint64_t run, Zyr::Error result);
    void postRunEnded(std::uint64_t run, Zyr::Error result);
    void cancelRun(std::uint64_t run);

    std::recursive_mutex mutex_;
    // Held by a preparation step for its whole run, so that the step of a
    // new run waits for a cancelled one still working on the file.
    std::mutex stepMutex_;
    // Under mutex_: the number of the live or last run, whether it was
    // cancelled, and whether an emplacement waits for it to end.
    std::uint64_t run_ = 0;
    bool runCancelled_ = false;
    bool restartPending_ = false;
    const NodeIDPtr nodeID_;
    // The compound-file handler points the read path at what it made of the
    // data; a later run reads the data again from here.
    const boost::filesystem::path dataPath_;
    boost::filesystem::path readPath_;
    std::atomic<bool> processing_{false};
    std::atomic<bool> processed_{false};
    std::atomic<bool> failed_{false};
    std::atomic<bool> dataEncrypted_;
    Zyr::AtomicPtr<Node> node_;
};

typedef boost::shared_ptr<NodeData> NodeDataPtr;

// "NodeData(" the identity's text form ")".
std::ostream& operator<<(std::ostream& out, const NodeData& data);

template <>
struct fmt::formatter<NodeData> : fmt::ostream_formatter {};
