#pragma once
// ApplicationServices: the bridge's root object, over the core's
// process-wide Application. Built once, when the bridge loads.

#include "Pontrel/generated/Wrappers/Config.h"

#include <memory>

namespace Halvik {
class PlatformServices;
}

namespace Pontrel {

class ApplicationServices : public Application {
public:
    explicit ApplicationServices(Handle ptr);

    // The shared object; the first call builds it, and stops the process
    // when the core gives no application or the factory no ApplicationServices.
    static std::shared_ptr<ApplicationServices> instance();
    // A further object built the same way, not stored.
    static std::shared_ptr<ApplicationServices> makeInstance();

    std::shared_ptr<Halvik::PlatformServices> platformServices;
};

} // namespace Pontrel
