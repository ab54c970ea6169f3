#pragma once
// TransferRegistry: every transfer thread of the HTTP transport, so that the
// program's shutdown can end them all before the work queues stop. One
// thread per exchange (a trust prompt may hold one for a long time).
//
// shutdown() refuses every later start, tells each running exchange to
// abort (each notices within one poll of its transfer loop and posts its
// failure close), declines the trust prompts that are open, and joins every
// transfer thread. Threads that ended by themselves are joined on the next
// start or at shutdown. Any thread but a transfer thread may call.

#include <boost/shared_ptr.hpp>
#include <boost/weak_ptr.hpp>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

class RequestIOS2Delegate;

class TransferRegistry {
public:
    static TransferRegistry& sharedInstance();

    TransferRegistry() = default;
    ~TransferRegistry();
    TransferRegistry(const TransferRegistry&) = delete;
    TransferRegistry& operator=(const TransferRegistry&) = delete;

    // Runs the body on a new transfer thread registered for the delegate;
    // false, and nothing runs, once shutdown() has begun.
    bool start(const boost::shared_ptr<RequestIOS2Delegate>& delegate, std::function<void()> body);

    void shutdown();
    bool isShutDown() const;

    // Exchanges whose thread has not ended yet.
    std::size_t runningTransfers() const;
    // Joins the threads that have ended (otherwise joined at the next start
    // or at shutdown), so that none outlives its owner's wait for it.
    void joinEnded();

private:
    struct Entry {
        boost::weak_ptr<RequestIOS2Delegate> delegate;
        std::thread thread;
    };

    void finished(std::uint64_t id);
    std::vector<std::thread> takeEnded();

    mutable std::mutex mutex_;
    bool shutDown_ = false;
    std::uint64_t nextId_ = 0;
    std::map<std::uint64_t, Entry> running_;
    std::vector<std::thread> ended_;
};
