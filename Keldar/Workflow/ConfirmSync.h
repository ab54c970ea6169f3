#pragma once
// ConfirmSync: raised once per online sync run when the first page of the
// server's change list has arrived; the run waits until a handler answers
// with accept or veto. The first answer posts the run's acceptSync or
// vetoSync to the main worker queue and drops the event's references to the
// request and the run; later answers do nothing.
//
// Any thread may answer: a worker delivering the event and the user
// interface may do so at the same moment. Both references are taken out
// together under the event's own mutex, so exactly one answer posts work.
// The size never changes.

#include "Keldar/Server/Request.h"
#include "Ostrum/Event.h"

#include <boost/shared_ptr.hpp>

#include <cstdint>
#include <mutex>

class SyncIndexFresh;
using SyncIndexFreshPtr = boost::shared_ptr<SyncIndexFresh>;

class ConfirmSync : public Event {
public:
    // Above this many bytes the download needs the user's confirmation.
    static constexpr std::int64_t ThresholdBytes = 10485759;

    // An empty request or sync index is a failed check ("ASSERT_FAILED");
    // such an event is made all the same and its answers do nothing.
    ConfirmSync(RequestPtr firstPageRequest, SyncIndexFreshPtr syncIndexFresh, std::int64_t totalDownloadSize);
    ~ConfirmSync() override;

    std::int64_t getTotalDownloadSize() const { return totalDownloadSize_; }
    bool at3GThreshold() const { return totalDownloadSize_ > ThresholdBytes; }
    // The size, read as unsigned (a negative one is huge), against the
    // device's free disk space asked at each call.
    bool exceedsAvailableSpace() const;

    void accept() const;
    void veto() const;

private:
    void answer(bool accepted) const;

    mutable RequestPtr firstPageRequest_;
    mutable SyncIndexFreshPtr syncIndexFresh_;
    const std::int64_t totalDownloadSize_;
    mutable std::mutex answerMutex_;
};
