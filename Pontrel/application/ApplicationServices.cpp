/*
 * Builds the bridge's root object and gives work that depends on login its moment to run.
 * makeInstance() takes the core's application handle to the wrapper factory and insists on getting
 * this class back; instance() keeps one such result. The free functions at the end go through
 * instance(), so whichever is called first triggers the build.
 */
#include "Pontrel/application/ApplicationServices.h"

#include "Pontrel/application/BridgeEventBus.h"
#include "Pontrel/application/ChannelLogBackend.h"
#include "Pontrel/application/Managers.h"
#include "Pontrel/generated/Wrappers/Slots.h"
#include "Pontrel/helpers/WrapperFactory.h"

#include "Halvik/Async/Delay.h"
#include "Halvik/Async/WorkQueues.h"
#include "Halvik/Platform/Platform.h"
#include "Halvik/Platform/PlatformPreferences.h"
#include "Halvik/Platform/PlatformServices.h"
#include "Halvik/Util/Log.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>

namespace Pontrel {

namespace {

[[noreturn]] void cannotStart(const char* reason)
{
    // The bridge cannot work without its application: stop at the cause.
    std::fprintf(stderr, "The bridge cannot start: %s\n", reason);
    // Written out before logging is tried, so the reason is visible even if the log call itself
    // fails.
    std::fflush(stderr);
    Halvik::Log::error(std::string("The bridge cannot start: ") + reason);
    std::abort();
}

// Not owned: a factory set here must stay alive for as long as constructors may ask for it.
std::atomic<Halvik::PlatformFactory*> platformFactoryOverride{nullptr};

Halvik::PlatformFactory& platformFactory()
{
    // Loaded once, so the null test and the dereference see the same pointer even if another
    // thread changes the override in between.
    Halvik::PlatformFactory* chosen = platformFactoryOverride.load();
    return chosen ? *chosen : Halvik::Platform::Factory();
}

} // namespace

ApplicationServices::ApplicationServices(Handle ptr)
    : Application(ptr)
    , eventBus(std::make_shared<BridgeEventBus>())
{
    Halvik::Log::setBackend(std::make_shared<ChannelLogBackend>());
    auto preferences = std::make_shared<Halvik::PlatformPreferences>();
    preferences->setNoBluetoothService(true);
    platformServices = platformFactory().makePlatformServices(preferences);
    // Comes last because the managers receive this object while it is still being constructed; the
    // event bus and platform services are already set by then.
    managers = std::make_shared<Managers>(*this);
}

ApplicationServices::~ApplicationServices() = default;

std::shared_ptr<ApplicationServices> ApplicationServices::instance()
{
    // Lives until the process ends: released at exit, it would free the
    // core's application after the core's own statics are gone.
    static const auto* const shared = new std::shared_ptr<ApplicationServices>(makeInstance());
    // Returns a copy, so callers share ownership while the stored pointer keeps the object alive.
    return *shared;
}

std::shared_ptr<ApplicationServices> ApplicationServices::makeInstance()
{
    const Handle handle = slots().Application_getSharedPtr();
    if (handle == NULLPTR) {
        cannotStart("the core made no application");
    }
    // The factory's result is typed as a base class, so the cast finds out whether it really made
    // this one; a null result fails the same way.
    auto services = std::dynamic_pointer_cast<ApplicationServices>(WrapperFactory::instance().makeApplication(handle));
    if (!services) {
        cannotStart("the wrapper factory made no ApplicationServices of the core's application");
    }
    return services;
}

void ApplicationServices::setPlatformFactory(Halvik::PlatformFactory* factory)
{
    platformFactoryOverride.store(factory);
}

void ApplicationServices::performWhenLoggedIn(std::optional<double> delayAfterLogin, std::function<void()> task)
{
    // A login in progress may still close the store it reports available.
    if (isDataStoreAvailable() && !isLoggingIn() && isOnline()) {
        Halvik::runOnMain(std::move(task));
        return;
    }
    const std::shared_ptr<ApplicationQueues> queues = getApplicationQueues();
    if (!queues) {
        return;
    }
    // The closure may run long after this call returns, so it owns copies of the delay and the
    // task.
    queues->performWhenOnline([delayAfterLogin, task = std::move(task)] {
        // Tests whether a delay was given, not its value: 0.0 still goes through runAfterDelay(),
        // while an empty one runs the task right here, on whichever thread the core uses.
        if (delayAfterLogin) {
            Halvik::runAfterDelay(*delayAfterLogin, task);
        } else {
            task();
        }
    });
}

std::shared_ptr<ApplicationServices> getApp()
{
    return ApplicationServices::instance();
}

std::shared_ptr<DataStore> getDataStore()
{
    return getApp()->getDataStore();
}

std::shared_ptr<Server> getServer()
{
    return getApp()->getServer();
}

} // namespace Pontrel
