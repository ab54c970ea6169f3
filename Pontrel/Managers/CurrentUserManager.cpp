#include "Pontrel/Managers/CurrentUserManager.h"

#include "Pontrel/application/ApplicationServices.h"
#include "Pontrel/application/BridgeEventBus.h"
#include "Pontrel/generated/Wrappers/Config.h"
#include "Pontrel/generated/Wrappers/ServerModel_UsersAndGroups.h"

#include "Halvik/Platform/PlatformServices.h"

namespace Pontrel {

CurrentUserManager::CurrentUserManager(ApplicationServices& app) : HoldsApplicationServices(app), eventBus(app.eventBus)
{
}

CurrentUserManager::~CurrentUserManager() = default;

std::shared_ptr<UserDTO> CurrentUserManager::currentUser() const
{
    const auto preferences = app.getServerPreferences();
    return preferences ? preferences->getCurrentUser() : nullptr;
}

std::optional<Halvik::JsonObject> CurrentUserManager::currentUserJson() const
{
    const auto user = currentUser();
    const auto json = app.platformServices ? app.platformServices->jsonService() : nullptr;
    if (!user || !json) {
        return std::nullopt;
    }
    const std::string text = user->toString();
    if (text.empty()) {
        return std::nullopt;
    }
    return json->parse(text);
}

} // namespace Pontrel
