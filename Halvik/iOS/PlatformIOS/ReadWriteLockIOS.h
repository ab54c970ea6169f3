#pragma once
// A ReadWriteLock over a POSIX readers-writer lock with default attributes:
// readers share it, a writer excludes everyone. Not re-entrant. Any thread
// may call.

#include "Halvik/Async/ReadWriteLock.h"

#include <pthread.h>

namespace Halvik {

class ReadWriteLockIOS : public ReadWriteLock {
public:
    ReadWriteLockIOS();
    ~ReadWriteLockIOS() override;
    ReadWriteLockIOS(const ReadWriteLockIOS&) = delete;
    ReadWriteLockIOS& operator=(const ReadWriteLockIOS&) = delete;

    void unbalancedReadLock() override;
    void unbalancedWriteLock() override;
    void unbalancedUnlock() override;

private:
    pthread_rwlock_t lock_;
};

} // namespace Halvik
