#pragma once
// SyncIndexFresh: the sync run made while the server is reachable. It pages
// the server's change list into the run's folder, lets the base apply each
// page, fetches every added or updated node into memory and hands each
// received node to the base's batches. The first page of a run is held back
// until the workflow answers the ConfirmSync event it raises (acceptSync or
// vetoSync); a run cancelled by then raises none and lets the page go.
//
// Only one page request is outstanding at a time, so the page counter, the
// first-list flag and the requested-node set need no lock; the pending
// request set has its own recursive mutex (request completions arrive on the
// main worker queue and, for later pages, on the worker pool). At most
// MaxNodeRequests node requests exist at once: the other changes wait as
// identities under their own mutex, each counted as an operation from its
// page on, so a change list of thousands holds no thousands of requests. Only a
// response that closed good is applied: a failed or cut-off response is
// dropped, marks the run failed, and never removes anything.

#include "Keldar/Data/SyncIndexImpl.h"
#include "Keldar/Server/Request.h"
#include "Ostrum/ThreadSafe.h"

#include <boost/enable_shared_from_this.hpp>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>
#include <set>
#include <string>

class SyncIndexFresh : public SyncIndexImpl, public boost::enable_shared_from_this<SyncIndexFresh> {
public:
    SyncIndexFresh(const Zyr::filesystem::path& syncDirectory, const boost::shared_ptr<SyncController>& controller,
                   const boost::shared_ptr<DataStore>& dataStore);
    ~SyncIndexFresh() override;

    void cancel() override;
    void start() override;
    void syncList_add(const ChannelNodeID& id) override;
    void syncList_update(const ChannelNodeID& id) override;
    void syncList_delete(const ChannelNodeID& id, const std::int64_t& syncTime) override;
    SyncIndexImplPtr getHandle() override;

    // The answers to the confirmation of the first page, on the main worker
    // queue. Virtual so that the confirmation can be tested on its own.
    virtual void acceptSync(const RequestPtr& request);
    virtual void vetoSync(const RequestPtr& request);
    // Whether the workflow vetoed this run.
    bool wasVetoed() const { return vetoed_.load(); }

    static constexpr int SyncListTimeoutSeconds = 240;
    // Enough to keep the server's request queue busy.
    static constexpr std::size_t MaxNodeRequests = 64;

private:
    void requestSyncList();
    void firstSyncListResponse(const RequestPtr& request);
    void syncListResponse(const RequestPtr& request);
    void syncListFailed(const RequestPtr& request);
    void requestNode(const ChannelNodeID& id, const std::string& changeType);
    void nodeReceived(const RequestPtr& request, const std::string& changeType, std::string body);
    void nodeRequestFailed(const RequestPtr& request);
    // Makes the requests of waiting changes while fewer than
    // MaxNodeRequests exist; one that cannot be made fails the run.
    void startWaitingNodes();
    void makeNodeRequest(const ChannelNodeID& node, const std::string& changeType);
    // A node request ended: its place passes to the next waiting change.
    void nodeRequestEnded();
    // Ends the operations of changes a cancel dropped before their request.
    void endDroppedNodes(std::size_t count);
    void enqueue(const RequestPtr& request, RequestPriority priority);
    void doneWithRequest(const RequestPtr& request);
    void cancelPendingRequests();

    // Closes a request's operation on every path out of its handler.
    class RequestScope;

    bool firstList_ = true;
    std::uint64_t pageNumber_ = 0;
    // Written on the thread that applies a page, read by the delete steps.
    std::atomic<std::int64_t> remainingItems_{0};
    Zyr::ThreadSafe<std::set<RequestPtr>> pendingRequests_;
    std::set<std::int64_t> requestedNodes_;
    // A change waiting for its node request: the node's value and whether
    // it is an update (else an add).
    struct WaitingNode {
        std::int64_t id = 0;
        bool update = false;
    };
    std::mutex nodesMutex_;
    std::deque<WaitingNode> waitingNodes_;
    std::size_t nodeRequests_ = 0;
    std::atomic<bool> vetoed_{false};
};

using SyncIndexFreshPtr = boost::shared_ptr<SyncIndexFresh>;
