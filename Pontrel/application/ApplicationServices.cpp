#include "Pontrel/application/ApplicationServices.h"

#include "Pontrel/generated/Wrappers/Slots.h"
#include "Pontrel/helpers/WrapperFactory.h"

#include "Halvik/Platform/Platform.h"
#include "Halvik/Platform/PlatformPreferences.h"
#include "Halvik/Platform/PlatformServices.h"
#include "Halvik/Util/Log.h"

#include <cstdio>
#include <cstdlib>

namespace Pontrel {

namespace {

[[noreturn]] void cannotStart(const char* reason)
{
    // The bridge cannot work without its application: stop at the cause.
    std::fprintf(stderr, "The bridge cannot start: %s\n", reason);
    std::fflush(stderr);
    Halvik::Log::error(std::string("The bridge cannot start: ") + reason);
    std::abort();
}

} // namespace

ApplicationServices::ApplicationServices(Handle ptr) : Application(ptr)
{
    auto preferences = std::make_shared<Halvik::PlatformPreferences>();
    preferences->setNoBluetoothService(true);
    platformServices = Halvik::Platform::Factory().makePlatformServices(preferences);
}

std::shared_ptr<ApplicationServices> ApplicationServices::instance()
{
    // Lives until the process ends: released at exit, it would free the
    // core's application after the core's own statics are gone.
    static const auto* const shared = new std::shared_ptr<ApplicationServices>(makeInstance());
    return *shared;
}

std::shared_ptr<ApplicationServices> ApplicationServices::makeInstance()
{
    const Handle handle = slots().Application_getSharedPtr();
    if (handle == NULLPTR) {
        cannotStart("the core made no application");
    }
    auto services = std::dynamic_pointer_cast<ApplicationServices>(WrapperFactory::instance().makeApplication(handle));
    if (!services) {
        cannotStart("the wrapper factory made no ApplicationServices of the core's application");
    }
    return services;
}

} // namespace Pontrel
