#include "OSX/VelmorDocsOSX/PlatformOSX/Network/TransferRegistry.h"

#include "OSX/VelmorDocsOSX/PlatformOSX/Network/RequestIOS2Delegate.h"
#include "OSX/VelmorDocsOSX/PlatformOSX/Network/RequestIOS2TrustPrompt.h"
#include "Ostrum/Debug/Channel.h"

#include <utility>

TransferRegistry& TransferRegistry::sharedInstance()
{
    // Never destroyed: a thread still ending at exit must find it.
    static TransferRegistry* instance = new TransferRegistry();
    return *instance;
}

TransferRegistry::~TransferRegistry()
{
    shutdown();
}

bool TransferRegistry::start(const boost::shared_ptr<RequestIOS2Delegate>& delegate, std::function<void()> body)
{
    std::vector<std::thread> ended;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (shutDown_)
            return false;
        ended = takeEnded();
        const std::uint64_t id = nextId_++;
        Entry& entry = running_[id];
        entry.delegate = delegate;
        // The thread cannot report its end before this lock is released, so
        // its handle is in place by then.
        entry.thread = std::thread([this, id, body = std::move(body)] {
            try {
                body();
            } catch (...) {
                ZYR_LOG_EXCEPTION("RequestIOS2", "Unexpected error on a transfer thread");
            }
            finished(id);
        });
    }
    for (auto& thread : ended)
        thread.join();
    return true;
}

void TransferRegistry::finished(std::uint64_t id)
{
    std::lock_guard<std::mutex> lock(mutex_);
    const auto found = running_.find(id);
    if (found == running_.end())
        return; // shutdown() took the handle and joins it
    ended_.push_back(std::move(found->second.thread));
    running_.erase(found);
}

std::vector<std::thread> TransferRegistry::takeEnded()
{
    std::vector<std::thread> ended;
    ended.swap(ended_);
    return ended;
}

void TransferRegistry::shutdown()
{
    std::vector<std::thread> threads;
    std::vector<boost::shared_ptr<RequestIOS2Delegate>> delegates;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        shutDown_ = true;
        threads = takeEnded();
        for (auto& [id, entry] : running_) {
            if (auto delegate = entry.delegate.lock())
                delegates.push_back(delegate);
            threads.push_back(std::move(entry.thread));
        }
        running_.clear();
    }
    for (const auto& delegate : delegates)
        delegate->abort();
    delegates.clear();
    // A transfer thread waiting for a user's answer ends only when declined.
    RequestIOS2TrustPrompt::declineOpenPrompts();
    for (auto& thread : threads) {
        if (!thread.joinable())
            continue;
        if (thread.get_id() == std::this_thread::get_id())
            thread.detach(); // a transfer thread cannot wait for itself
        else
            thread.join();
    }
}

bool TransferRegistry::isShutDown() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return shutDown_;
}

void TransferRegistry::joinEnded()
{
    std::vector<std::thread> ended;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        ended = takeEnded();
    }
    for (auto& thread : ended)
        thread.join();
}

std::size_t TransferRegistry::runningTransfers() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return running_.size();
}
