#pragma once
// CurrentUserManager: the signed-in user's record, as the core keeps it in
// the server preferences, as a record and as a JSON object (what a form is
// given when it starts). Nothing is cached: every read asks the core.
// It subscribes to nothing. Any thread may read.

#include "Pontrel/application/HoldsApplicationServices.h"

#include "Halvik/Async/Subscriptions.h"
#include "Halvik/Platform/Json/JsonTypes.h"

#include <memory>
#include <optional>

namespace Pontrel {

class BridgeEventBus;
class UserDTO;

class CurrentUserManager : public HoldsApplicationServices {
public:
    explicit CurrentUserManager(ApplicationServices& app);
    ~CurrentUserManager();

    // Nothing without server preferences or a current user.
    std::shared_ptr<UserDTO> currentUser() const;
    // Nothing without a current user, a JSON service, the record's text or
    // when that text is not an object.
    std::optional<Halvik::JsonObject> currentUserJson() const;

    const std::shared_ptr<BridgeEventBus> eventBus;
    Halvik::Subscriptions subscriptions;
};

} // namespace Pontrel
