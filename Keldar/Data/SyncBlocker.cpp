#include "Keldar/Data/SyncBlocker.h"

#include "Keldar/Data/SyncController.h"

SyncBlocker::SyncBlocker(const boost::shared_ptr<SyncController>& controller) : controller_(controller)
{
    controller_->incrementSyncBlocked();
}

SyncBlocker::~SyncBlocker()
{
    release();
}

void SyncBlocker::release()
{
    // An exchange, so a release racing the destructor lowers the count once.
    if (!released_.exchange(true)) {
        controller_->decrementSyncBlocked();
    }
}
