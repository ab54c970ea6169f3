#include "Keldar/Workflow/ConfirmSync.h"

#include "Keldar/Data/SyncIndexFresh.h"
#include "Ostrum/ExceptionBase.h"
#include "Ostrum/Task/WorkQueue.h"

#include <sys/statvfs.h>

namespace {

const boost::shared_ptr<SyncIndexFresh>& confirmSyncRequired(const RequestPtr& request,
                                                             const boost::shared_ptr<SyncIndexFresh>& index)
{
    if (!request || !index) {
        BOOST_THROW_EXCEPTION(Zyr::NullPointerException());
    }
    return index;
}

} // namespace

ConfirmSync::ConfirmSync(const RequestPtr& request, const boost::shared_ptr<SyncIndexFresh>& index,
                         std::int64_t totalDownloadSize)
    : request_(request), index_(confirmSyncRequired(request, index)), totalDownloadSize_(totalDownloadSize),
      dataFolder_(index->getSyncDirectory())
{
}

ConfirmSync::~ConfirmSync() = default;

bool ConfirmSync::exceedsAvailableSpace() const
{
    // The run's folder may not exist yet; its nearest existing parent lies
    // on the same file system.
    boost::filesystem::path folder = dataFolder_;
    struct statvfs stats {};
    while (::statvfs(folder.c_str(), &stats) != 0) {
        if (!folder.has_parent_path() || folder == folder.parent_path()) {
            return false;
        }
        folder = folder.parent_path();
    }
    const auto available = static_cast<unsigned long long>(stats.f_bavail) * stats.f_frsize;
    return totalDownloadSize_ > 0 && static_cast<unsigned long long>(totalDownloadSize_) > available;
}

void ConfirmSync::accept()
{
    answer(true);
}

void ConfirmSync::veto()
{
    answer(false);
}

void ConfirmSync::answer(bool accepted)
{
    RequestPtr request;
    boost::shared_ptr<SyncIndexFresh> index;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        request.swap(request_);
        index.swap(index_);
    }
    if (!index) {
        return;
    }
    WorkQueue::sharedInstance().performOnMainWorkerThread([index, request, accepted] {
        if (accepted) {
            index->acceptSync(request);
        } else {
            index->vetoSync(request);
        }
    });
}
