#pragma once
// FormInstanceManager: the forms host's register of open form instances.

#include "Pontrel/application/HoldsApplicationServices.h"

namespace Pontrel {

class FormInstanceManager : public HoldsApplicationServices {
public:
    using HoldsApplicationServices::HoldsApplicationServices;
};

} // namespace Pontrel
