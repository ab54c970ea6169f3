#pragma once
// RequestQueue: the waiting and running requests of one server. Waiting
// requests start by priority (higher first, first in first out within one
// priority), at most 4 run at a time, the next starts when one ends, and the
// waiting ones are failed when the queue finds its server offline (at a push
// or a tick). Requests in flight are never failed by the queue. While held
// (the session is finding out whether the server still holds its session,
// or logging in again) waiting requests stay waiting; each request gets the
// session current as it starts.
//
// One recursive mutex guards each whole operation. push and cancel run on
// the main worker queue; requestFinished runs on whatever thread closes a
// request; tick also on the thread on which the server comes online, and
// setHeld on the thread whose close decided it. tick,
// cancel and requestFinished call into requests (doStart,
// doPostCancelActions) with the mutex held, so a request's slots may call
// back into the queue on that thread. The slot each request gets holds the
// queue weakly: a request that outlives its queue reaches nothing. Always
// held by a shared pointer.

#include "Keldar/Server/Request.h"
#include "Keldar/Server/RequestPriority.h"
#include "Keldar/Server/ServerRef.h"

#include <boost/enable_shared_from_this.hpp>
#include <boost/noncopyable.hpp>
#include <boost/shared_ptr.hpp>
#include <boost/signals2/connection.hpp>

#include <cstdint>
#include <deque>
#include <mutex>
#include <vector>

class Server;

class RequestQueue : private boost::noncopyable,
                     public boost::enable_shared_from_this<RequestQueue>,
                     public HasServerRef {
public:
    static constexpr std::size_t MaxInFlight = 4;

    struct PriorityQueueElement {
        RequestPriority priority;
        std::int64_t sequence;
        RequestPtr request;

        // Ranks below: lower priority, or the same priority pushed later.
        bool operator<(const PriorityQueueElement& other) const;
    };

    // A max-heap of elements in a double-ended sequence.
    class PriorityQueueType {
    public:
        void push(PriorityQueueElement element);
        // The highest-ranking element; the queue must not be empty.
        PriorityQueueElement pop();
        // Erases the request's element (found by identity) and rebuilds the
        // heap; whether it was there.
        bool remove(const RequestPtr& request);
        bool empty() const { return elements_.empty(); }
        std::size_t size() const { return elements_.size(); }

    private:
        std::deque<PriorityQueueElement> elements_;
    };

    explicit RequestQueue(const boost::shared_ptr<Server>& server);
    virtual ~RequestQueue();

    void push(const RequestPtr& request, RequestPriority priority);
    void tick();
    void cancel(const RequestPtr& request);
    void cancelAllRequests();
    // Holds the waiting requests (true) or lets them start again (false).
    void setHeld(bool held);
    void requestFinished(const boost::signals2::connection& connection, const RequestPtr& request);

    // Snapshots, for diagnostics and tests.
    std::size_t pendingCount() const;
    std::vector<RequestPtr> progressingRequests() const;

private:
    std::int64_t sequenceCounter_ = 0;
    PriorityQueueType pending_;
    std::vector<RequestPtr> progressing_;
    bool held_ = false;
    mutable std::recursive_mutex mutex_;
};

using RequestQueuePtr = boost::shared_ptr<RequestQueue>;
