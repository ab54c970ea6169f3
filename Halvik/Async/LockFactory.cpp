/*
 * Picks the iOS lock classes for callers that see only the interfaces; each call makes a new,
 * independent lock.
 */
#include "Halvik/Async/LockFactory.h"

#include "Halvik/iOS/PlatformIOS/ReadWriteLockIOS.h"
#include "Halvik/iOS/PlatformIOS/RecursiveLockIOS.h"

namespace Halvik {

std::shared_ptr<Lock> LockFactory::makeRecursiveLock()
{
    return std::make_shared<RecursiveLockIOS>();
}

std::shared_ptr<ReadWriteLock> LockFactory::makeReadWriteLock()
{
    return std::make_shared<ReadWriteLockIOS>();
}

} // namespace Halvik
