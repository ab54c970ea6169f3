#pragma once
// A Lock over a POSIX recursive mutex: the holding thread may take it again
// and must release it as often. Any thread may call.

#include "Halvik/Async/Lock.h"

#include <pthread.h>

namespace Halvik {

class RecursiveLockIOS : public Lock {
public:
    RecursiveLockIOS();
    ~RecursiveLockIOS() override;
    RecursiveLockIOS(const RecursiveLockIOS&) = delete;
    RecursiveLockIOS& operator=(const RecursiveLockIOS&) = delete;

    void unbalancedLock() override;
    void unbalancedUnlock() override;

private:
    pthread_mutex_t mutex_;
};

} // namespace Halvik
