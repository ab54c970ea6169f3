#pragma once
// NotificationManager: form push notifications. A payload names a form
// instance's workflow entry; the manager remembers the instance, asks for a
// sync so that it reaches the device, and opens it once the next online sync
// has finished. A failed sync or going offline forgets it; a later payload
// replaces it. The platform layer asks for no push permission here:
// handleMessage is what a push handler calls with the payload text.
//
// Threads: handleMessage parses on the caller's thread and records on the
// main thread; the sync and server events arrive on the bus's delivery
// queue. The pending pair sits behind one lock and is set and cleared
// together.

#include "Pontrel/application/HoldsApplicationServices.h"
#include "Pontrel/application/SubscriptionsEx.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace Pontrel {

class NotificationManager : public HoldsApplicationServices, public std::enable_shared_from_this<NotificationManager> {
public:
    // Subscribed to the sync and server events, held weakly.
    static std::shared_ptr<NotificationManager> make(ApplicationServices& app);
    virtual ~NotificationManager() = default;

    void requestPushPermissions() {}
    void handleMessage(const std::string& message);

    struct PendingOpen {
        std::int64_t channelNodeId;
        std::string libraryUuid;
    };
    std::optional<PendingOpen> pendingOpen() const;

protected:
    using HoldsApplicationServices::HoldsApplicationServices;

private:
    void record(PendingOpen open);
    void attemptPendingOpen();
    void clearPendingOpen();
    std::optional<PendingOpen> takePendingOpen();

    SubscriptionsEx subscriptions_;
    mutable std::mutex pendingMutex_;
    std::optional<std::int64_t> pendingChannelNodeId_;
    std::optional<std::string> pendingLibraryUuid_;
};

} // namespace Pontrel
