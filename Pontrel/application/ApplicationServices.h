#pragma once
// ApplicationServices: the bridge's root object, over the core's
// process-wide Application (whose generated operations it offers). The first
// instance() builds it once, under a once-only guard, when the bridge loads;
// it lives until the process ends. Its constructor makes, in this order, the
// event bus, installs the log routing into the core's channels (from then on
// every Halvik::Log line goes to a core channel), the platform services
// (without a Bluetooth service) and the managers, which are given this object
// and never read instance() meanwhile.
//
// performWhenLoggedIn() runs a task once the user is logged in and online.
// When that holds at the call, the task is posted to the main queue and the
// delay is not applied. Otherwise it waits in the core's application queues,
// and the core runs its kept closures on its main worker queue, not on the
// main thread: a waiting task without a delay runs on that queue (or on the
// caller's thread, when the core finds the conditions met by the time it is
// asked). A caller that touches user-interface objects passes a delay, which
// runs the task on the main queue that long after the core's call, or posts
// to main itself. Without application queues the task is dropped; a task
// waits for ever if the server never comes online. Any thread may call.

#include "Pontrel/generated/Wrappers/Config.h"

#include <functional>
#include <memory>
#include <optional>

namespace Halvik {
class PlatformFactory;
class PlatformServices;
} // namespace Halvik

namespace Pontrel {

class BridgeEventBus;
class DataStore;
class Managers;
class Server;

class ApplicationServices : public Application {
public:
    explicit ApplicationServices(Handle ptr);
    ~ApplicationServices() override;

    // The shared object; the first call builds it, and stops the process
    // when the core gives no application or the factory no ApplicationServices.
    static std::shared_ptr<ApplicationServices> instance();
    // A further object built the same way, not stored.
    static std::shared_ptr<ApplicationServices> makeInstance();

    // The factory later constructors ask for their platform services;
    // nullptr restores Halvik's own (Platform::Factory()). For tests.
    static void setPlatformFactory(Halvik::PlatformFactory* factory);

    void performWhenLoggedIn(std::optional<double> delayAfterLogin, std::function<void()> task);

    const std::shared_ptr<BridgeEventBus> eventBus;
    std::shared_ptr<Halvik::PlatformServices> platformServices;
    std::shared_ptr<Managers> managers;
    bool isVelmorForms = false;
};

// ApplicationServices::instance().
std::shared_ptr<ApplicationServices> getApp();
// The current server's data store; nothing before login and after logout.
std::shared_ptr<DataStore> getDataStore();
// The current server; nothing before login.
std::shared_ptr<Server> getServer();

} // namespace Pontrel
