/*
 * Holds the one log-file manager of the process and makes it on demand, under a mutex shared by
 * lookup and exchange. Once the shutdown flag is set, lookup gives an empty pointer.
 */
#include "Ostrum/Debug/LogFileManager.h"

#include "Ostrum/AtomicPtr.h"
#include "Ostrum/Debug/LogFileManagerImpl.h"

#include <boost/make_shared.hpp>

namespace {

// Function-local so that a log line from another file's static set-up finds
// them constructed.
Zyr::AtomicPtr<LogFileManager>& instance()
{
    static Zyr::AtomicPtr<LogFileManager> manager;
    return manager;
}

std::recursive_mutex& logGetMutex()
{
    static std::recursive_mutex mutex;
    return mutex;
}

} // namespace

boost::shared_ptr<LogFileManager> LogFileManager::get()
{
    if (LogFileManagerImpl::isShutdown) {
        return {};
    }
    std::lock_guard<std::recursive_mutex> lock(logGetMutex());
    // Both tests belong under the lock: since the first look, a shutdown may have begun or another
    // thread may have made the manager.
    if (!LogFileManagerImpl::isShutdown && !instance().get()) {
        instance() = boost::make_shared<LogFileManagerImpl>();
    }
    return instance().get();
}

boost::shared_ptr<LogFileManager> LogFileManager::exchangeInstance(boost::shared_ptr<LogFileManager> manager)
{
    std::lock_guard<std::recursive_mutex> lock(logGetMutex());
    auto previous = instance().get();
    instance() = std::move(manager);
    return previous;
}
