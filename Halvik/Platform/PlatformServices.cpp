/*
 * Builds a registry with empty slots, and leaves the choice of the concrete registry class to the
 * process's platform factory.
 */
#include "Halvik/Platform/PlatformServices.h"

#include "Halvik/Platform/Platform.h"

namespace Halvik {

PlatformServices::PlatformServices(std::shared_ptr<PlatformPreferences>) {}

std::shared_ptr<PlatformServices> PlatformServices::make(std::shared_ptr<PlatformPreferences> preferences)
{
    return Platform::Factory().makePlatformServices(std::move(preferences));
}

} // namespace Halvik
