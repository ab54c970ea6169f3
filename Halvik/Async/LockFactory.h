#pragma once
// Makes the platform's locks behind their interfaces.

#include "Halvik/Async/Lock.h"
#include "Halvik/Async/ReadWriteLock.h"

#include <memory>

namespace Halvik {

class LockFactory {
public:
    LockFactory() = delete;
    // A re-entrant lock (RecursiveLockIOS).
    static std::shared_ptr<Lock> makeRecursiveLock();
    // A readers-writer lock (ReadWriteLockIOS), not re-entrant.
    static std::shared_ptr<ReadWriteLock> makeReadWriteLock();
};

} // namespace Halvik
