#include "Pontrel/Managers/NotificationManager.h"

#include "Pontrel/ModelExtensions/Forms/FormInstance.h"
#include "Pontrel/ModelExtensions/Forms/FormInstanceManager.h"
#include "Pontrel/ModelExtensions/Forms/NavigateToFormInstanceEvent.h"
#include "Pontrel/application/ApplicationServices.h"
#include "Pontrel/application/BridgeEventBus.h"
#include "Pontrel/application/Managers.h"
#include "Pontrel/generated/Wrappers/Config.h"
#include "Pontrel/generated/Wrappers/Events_app.h"
#include "Pontrel/generated/Wrappers/Events.h"

#include "Halvik/Async/Delay.h"
#include "Halvik/Async/WorkQueues.h"
#include "Halvik/Platform/Json/JsonConversions.h"
#include "Halvik/Platform/Json/JsonService.h"
#include "Halvik/Platform/PlatformServices.h"
#include "Halvik/Util/Log.h"

namespace Pontrel {

namespace {

constexpr double RecordDelayAfterLogin = 1.0;

template <class E>
auto weakly(const std::weak_ptr<NotificationManager>& weak, void (NotificationManager::*handler)())
{
    return [weak, handler](const std::shared_ptr<E>&) {
        if (auto manager = weak.lock()) {
            ((*manager).*handler)();
        }
    };
}

} // namespace

std::shared_ptr<NotificationManager> NotificationManager::make(ApplicationServices& app)
{
    std::shared_ptr<NotificationManager> manager(new NotificationManager(app));
    const std::weak_ptr<NotificationManager> weak = manager;
    auto& bus = *app.eventBus;
    manager->subscriptions_.subscribe(bus.onlineSyncDone(),
                                      weakly<OnlineSyncDone>(weak, &NotificationManager::attemptPendingOpen));
    manager->subscriptions_.subscribe(bus.onlineSyncFailed(),
                                      weakly<OnlineSyncFailed>(weak, &NotificationManager::clearPendingOpen));
    manager->subscriptions_.subscribe(bus.wentOffline(), weakly<WentOffline>(weak, &NotificationManager::clearPendingOpen));
    return manager;
}

void NotificationManager::handleMessage(const std::string& message)
{
    const auto& services = app.platformServices;
    const auto payload = services && services->jsonService() ? services->jsonService()->parse(message) : std::nullopt;
    if (!payload) {
        Halvik::Log::error("Failed to parse JSON from notification payload: " + message);
        return;
    }
    const auto type = payload->find("messageType");
    if (type == payload->end() || !type->second.is_string()) {
        Halvik::Log::error("Notification payload did not contain expected field messageType");
        return;
    }
    if (type->second.get<std::string>() != "FormNotificationMessage") {
        Halvik::Log::warning("Notification payload of unhandled type " + type->second.get<std::string>());
        return;
    }
    const auto item = payload->find("workflowLogItem");
    if (item == payload->end() || !item->second.is_object()) {
        Halvik::Log::error("Failed to extract workflowLogItem field as JsonObject");
        return;
    }
    const auto& entry = item->second.get_ref<const Halvik::JsonObject&>();
    const auto channelNodeId = Halvik::getFromJsonObject<std::int64_t>(entry, "channelNodeId");
    if (!channelNodeId) {
        Halvik::Log::error("Failed to extract channelNodeId from " + item->second.dump());
        return;
    }
    const auto uuid = entry.find("libraryUuid");
    if (uuid == entry.end() || !uuid->second.is_string()) {
        Halvik::Log::error("Failed to extract libraryUuid from " + item->second.dump());
        return;
    }
    const PendingOpen open{*channelNodeId, uuid->second.get<std::string>()};
    const std::weak_ptr<NotificationManager> weak = weak_from_this();
    Halvik::runOnMain([weak, open] {
        const auto self = weak.lock();
        if (!self) {
            return;
        }
        if (self->app.isAuthenticated()) {
            self->record(open);
            return;
        }
        const auto queues = self->app.getApplicationQueues();
        if (!queues) {
            return;
        }
        queues->performWhenLoggedIn([weak, open] {
            Halvik::runAfterDelay(RecordDelayAfterLogin, [weak, open] {
                if (auto manager = weak.lock()) {
                    manager->record(open);
                }
            });
        });
    });
}

std::optional<NotificationManager::PendingOpen> NotificationManager::pendingOpen() const
{
    std::lock_guard<std::mutex> hold(pendingMutex_);
    if (!pendingChannelNodeId_ || !pendingLibraryUuid_) {
        return std::nullopt;
    }
    return PendingOpen{*pendingChannelNodeId_, *pendingLibraryUuid_};
}

void NotificationManager::record(PendingOpen open)
{
    {
        std::lock_guard<std::mutex> hold(pendingMutex_);
        pendingChannelNodeId_ = open.channelNodeId;
        pendingLibraryUuid_ = std::move(open.libraryUuid);
    }
    app.eventBus->syncRequested()->dispatch(SyncRequested::make());
}

std::optional<NotificationManager::PendingOpen> NotificationManager::takePendingOpen()
{
    std::lock_guard<std::mutex> hold(pendingMutex_);
    std::optional<PendingOpen> taken;
    if (pendingChannelNodeId_ && pendingLibraryUuid_) {
        taken = PendingOpen{*pendingChannelNodeId_, *pendingLibraryUuid_};
    }
    pendingChannelNodeId_.reset();
    pendingLibraryUuid_.reset();
    return taken;
}

void NotificationManager::attemptPendingOpen()
{
    // Taken and cleared at once: the open is tried once.
    const auto open = takePendingOpen();
    if (!open) {
        return;
    }
    const std::string names
        = std::to_string(open->channelNodeId) + ", libraryUuid: " + open->libraryUuid;
    const auto instance = app.managers->formInstanceManager->getFormInstance(open->channelNodeId, open->libraryUuid);
    if (!instance) {
        Halvik::Log::warning("Could not find a FormInstance for channelNodeId:" + names);
        return;
    }
    if (!instance->node()) {
        Halvik::Log::warning("Could not find a FormInstance node for channelNodeId:" + names);
        return;
    }
    app.eventBus->navigateToFormInstance->dispatch(std::make_shared<NavigateToFormInstanceEvent>(instance, true));
}

void NotificationManager::clearPendingOpen()
{
    takePendingOpen();
}

} // namespace Pontrel
