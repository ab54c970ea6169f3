#pragma once
// NotificationManager: the keeper of the user's notifications.

#include "Pontrel/application/HoldsApplicationServices.h"

namespace Pontrel {

class NotificationManager : public HoldsApplicationServices {
public:
    using HoldsApplicationServices::HoldsApplicationServices;
};

} // namespace Pontrel
