#pragma once
// TextFileQueueManager: a persistent queue of JSON batches sent to the
// server one request at a time. Producers write entries into an open file in
// getOpenPath() (KeyType::NodeState, one JSON object and a line feed per
// entry), close it and hand it to processAndEnqueue, which turns it into one
// batch file of the same name in "Queue" ({arrayKey: [entries]} plus the
// members of an optional extra object, KeyType::Default). sendQueue posts
// the first batch the folder listing yields; a success deletes it and sends
// the next. Open files left by an interrupted run become batches when the
// queue is made again, so a batch never loses an entry of a complete open
// file.
//
// A batch is written to a temporary file and renamed into "Queue", and its
// open file is deleted only afterwards: the folder never lists a batch
// half written, and a process killed in between leaves the open file for
// the next scan (at worst the same batch is written again, never lost).
//
// Threads: sendQueue may run on any thread, also on the request thread that
// reports a success. The request in flight is claimed with a
// compare-and-set, so concurrent callers send one batch once. Callbacks
// hold the queue weakly; a queue that is gone is not called, and its batch
// stays for the next run. Subclasses make the request and hear the
// outcomes; their hooks run on the thread that delivers the outcome.

#include "Keldar/JSON/JsonWrapper.h"
#include "Keldar/Server/Request.h"
#include "Keldar/Server/ServerRef.h"
#include "Ostrum/AtomicPtr.h"
#include "Ostrum/FileSystem.h"

#include <boost/enable_shared_from_this.hpp>
#include <boost/signals2/connection.hpp>

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>

class DataStore;

class TextFileQueueManager : public boost::enable_shared_from_this<TextFileQueueManager>, public HasDataStoreRef {
public:
    // Creates "Open" and "Queue" below the folder and scans them.
    TextFileQueueManager(const boost::shared_ptr<DataStore>& dataStore, const Zyr::filesystem::path& folder,
                         const std::string& arrayKey);
    TextFileQueueManager(const TextFileQueueManager&) = delete;
    TextFileQueueManager& operator=(const TextFileQueueManager&) = delete;
    // Drops the callbacks: a request still in flight completes unheard.
    ~TextFileQueueManager() override;

    // A new request for the subclass's endpoint, without a body. Called
    // only while the server exists and is online; must then give one.
    virtual RequestPtr makeRequest() = 0;
    // sendQueue found no batch.
    virtual void queueEmptied() = 0;
    // A batch could not be sent now (offline, or a failure other than
    // permanent); it stays. Does nothing here.
    virtual void transientFailure();
    // The server answered the batch with an error it would repeat (500,
    // 400 or 413); it stays unless the subclass deletes it. Does nothing
    // here.
    virtual void permanentFailure(const Zyr::filesystem::path& batch);

    // Counts the batches and turns every leftover open file into a batch.
    void scan();
    // Turns a closed open file into a batch (see above). An open file
    // without entries and without an extra object is only deleted. Errors
    // are logged and thrown; the open file then stays.
    void processAndEnqueue(const Zyr::filesystem::path& openFile, const JsonWrapperPtr& extra);
    // Sends the next batch unless a request of the queue is in flight.
    void sendQueue();
    // Stops waiting for the request in flight (one that hangs): its outcome
    // is no longer heard, its batch stays, and the next sendQueue sends at
    // once. Nothing when no request is in flight.
    void abandonRequestInFlight();
    // Outcomes of the request in flight, from its callbacks.
    void requestSucceeded(const RequestPtr& request, const Zyr::filesystem::path& batch);
    void requestFailed(const RequestPtr& request);

    // Whether "Queue" holds no entry; a folder that cannot be read counts as
    // empty (logged).
    bool empty() const;
    Zyr::filesystem::path getOpenPath() const;
    // Deletes every batch; a request in flight goes on.
    void clearQueue();
    // The same, keeping the batch that processAndEnqueue made of the open
    // file.
    void clearQueueExcept(const Zyr::filesystem::path& openFile);
    // Makes "Open" and "Queue" again after something removed them (an
    // abandoned sync removes the queue's whole folder); a "Queue" found gone
    // held no batch any more.
    void ensureFolders();
    // For a subclass's permanentFailure that gives the failed batch up:
    // removes it, counts it out and frees the queue for the next send, so
    // whoever the subclass tells next finds the queue settled.
    void discardFailedBatch(const Zyr::filesystem::path& batch);

private:
    // Removes a batch and counts it out when it was there.
    void removeBatch(const Zyr::filesystem::path& batch);

    const Zyr::filesystem::path openPath_;
    const Zyr::filesystem::path queuePath_;
    // Batches counted into "Queue" and not yet removed; only the consistency
    // check of empty() reads it.
    std::atomic<std::int64_t> pending_{0};
    const std::string arrayKey_;
    Zyr::AtomicPtr<Request> currentRequest_;
    std::mutex connectionsMutex_;
    boost::signals2::scoped_connection successConnection_;
    boost::signals2::scoped_connection failureConnection_;
};

using TextFileQueueManagerPtr = boost::shared_ptr<TextFileQueueManager>;
