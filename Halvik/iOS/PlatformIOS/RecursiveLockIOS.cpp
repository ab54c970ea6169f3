/*
 * Builds the mutex from a recursive attribute set, then forwards lock and unlock to it.
 */
#include "Halvik/iOS/PlatformIOS/RecursiveLockIOS.h"

namespace Halvik {

RecursiveLockIOS::RecursiveLockIOS()
{
    pthread_mutexattr_t attributes;
    pthread_mutexattr_init(&attributes);
    pthread_mutexattr_settype(&attributes, PTHREAD_MUTEX_RECURSIVE);
    pthread_mutex_init(&mutex_, &attributes);
    // An initialised mutex no longer depends on the attribute object, so it can go here.
    pthread_mutexattr_destroy(&attributes);
}

RecursiveLockIOS::~RecursiveLockIOS()
{
    pthread_mutex_destroy(&mutex_);
}

void RecursiveLockIOS::unbalancedLock()
{
    pthread_mutex_lock(&mutex_);
}

void RecursiveLockIOS::unbalancedUnlock()
{
    pthread_mutex_unlock(&mutex_);
}

} // namespace Halvik
