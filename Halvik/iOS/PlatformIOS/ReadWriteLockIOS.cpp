/*
 * Forwards each operation to one pthread call on the same lock; a single unlock call releases
 * either a read or a write hold.
 */
#include "Halvik/iOS/PlatformIOS/ReadWriteLockIOS.h"

namespace Halvik {

ReadWriteLockIOS::ReadWriteLockIOS()
{
    pthread_rwlock_init(&lock_, nullptr);
}

ReadWriteLockIOS::~ReadWriteLockIOS()
{
    pthread_rwlock_destroy(&lock_);
}

void ReadWriteLockIOS::unbalancedReadLock()
{
    pthread_rwlock_rdlock(&lock_);
}

void ReadWriteLockIOS::unbalancedWriteLock()
{
    pthread_rwlock_wrlock(&lock_);
}

void ReadWriteLockIOS::unbalancedUnlock()
{
    pthread_rwlock_unlock(&lock_);
}

} // namespace Halvik
