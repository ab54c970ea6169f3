#pragma once
// ConfirmSync: raised once per online sync run when the first page of the
// server's change list has arrived; the run waits until a handler answers
// with accept or veto. The first answer posts the run's acceptSync or
// vetoSync to the main worker queue and drops the event's references to the
// request and the run; later answers do nothing. Unlike most events it
// changes when answered; any thread may call it.

#include "Keldar/Server/Request.h"
#include "Ostrum/Event.h"

#include <boost/filesystem/path.hpp>
#include <boost/shared_ptr.hpp>

#include <cstdint>
#include <mutex>

class SyncIndexFresh;

class ConfirmSync : public Event {
public:
    // Above this many bytes the download needs the user's confirmation.
    static constexpr std::int64_t ThresholdBytes = 10485759;

    // Both pointers must be set (Zyr::NullPointerException otherwise).
    ConfirmSync(const RequestPtr& request, const boost::shared_ptr<SyncIndexFresh>& index,
                std::int64_t totalDownloadSize);
    ~ConfirmSync() override;

    std::int64_t getTotalDownloadSize() const { return totalDownloadSize_; }
    bool at3GThreshold() const { return totalDownloadSize_ > ThresholdBytes; }
    // More than the free space of the file system that holds the run's
    // folder (statvfs); false when that cannot be read.
    bool exceedsAvailableSpace() const;

    void accept();
    void veto();

private:
    void answer(bool accepted);

    std::mutex mutex_;
    RequestPtr request_;
    boost::shared_ptr<SyncIndexFresh> index_;
    const std::int64_t totalDownloadSize_;
    const boost::filesystem::path dataFolder_;
};
