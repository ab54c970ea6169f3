#pragma once
// OperationQueue: a named pool of threads that runs posted operations,
// at most maxConcurrentOperationCount at once. Threads are made on demand
// (up to the maximum), carry the queue's name, and exit after
// idleThreadLifetime() without work. Waiting operations start by priority
// (higher first), then in posting order.
//
// Suspension holds waiting operations (running ones go on); cancellation
// drops the ones that have not started. operationCount() counts waiting plus
// running operations. The main queue runs its operations one at a time on
// the main thread through MainRunLoop, one operation per loop turn; an
// operation that turns the loop itself (runUntil) lets the next ones run
// nested.
//
// Every operation may be called from any thread, except that waiting
// (waitUntilAllOperationsAreFinished, addOperationAndWait) from an operation
// of the same queue, or on the main thread for the main queue, waits for
// itself. Operations must not throw (WorkQueueIOS wraps what it posts).
// Threads keep the queue alive while they live, so operations posted before
// the last owner lets go still run.

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>

namespace Halvik {

class OperationQueue : public std::enable_shared_from_this<OperationQueue> {
public:
    using Task = std::function<void()>;

    static std::shared_ptr<OperationQueue> make(std::string name, int maxConcurrentOperationCount);
    // The queue whose operations run on the main thread; made on first use.
    static const std::shared_ptr<OperationQueue>& main();
    // The queue of the operation the calling thread is running; on the main
    // thread outside any operation, the main queue; otherwise null.
    static OperationQueue* current();
    static std::chrono::milliseconds idleThreadLifetime();

    OperationQueue(const OperationQueue&) = delete;
    OperationQueue& operator=(const OperationQueue&) = delete;

    const std::string& name() const { return name_; }
    int maxConcurrentOperationCount() const { return maxConcurrent_; }
    bool isMainQueue() const { return isMain_; }

    // Priority: higher starts first (the platform's scale, -8 to 8).
    void addOperation(Task task, int priority = 0);
    // Adds the operation and blocks until it has run (or was cancelled).
    void addOperationAndWait(Task task, int priority = 0);
    void setSuspended(bool suspended);
    bool isSuspended() const;
    void cancelAllOperations();
    void waitUntilAllOperationsAreFinished();
    std::int64_t operationCount() const;
    // Threads currently alive for this queue (0 for the main queue).
    int threadCount() const;

private:
    struct Operation {
        Task task;
        bool finished = false;
    };
    using Key = std::pair<int, std::uint64_t>; // (-priority, posting order)

    OperationQueue(std::string name, int maxConcurrent, bool isMain);
    std::shared_ptr<Operation> enqueue(Task task, int priority);
    bool canStartLocked() const;
    std::shared_ptr<Operation> takeNextLocked();
    void scheduleLocked();
    void runOperation(Operation& operation);
    void finishLocked(Operation& operation);
    void workerLoop();
    void runOneOnMain();

    const std::string name_;
    const int maxConcurrent_;
    const bool isMain_;

    mutable std::mutex mutex_;
    std::condition_variable work_;     // workers wait for operations
    std::condition_variable finished_; // waiters for completion
    std::map<Key, std::shared_ptr<Operation>> waiting_;
    std::uint64_t nextSequence_ = 0;
    int running_ = 0;
    int threads_ = 0;
    bool suspended_ = false;
    bool mainTurnPosted_ = false;
};

} // namespace Halvik
