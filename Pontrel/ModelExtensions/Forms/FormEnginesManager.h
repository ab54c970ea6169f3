#pragma once
// FormEnginesManager: the forms host's keeper of its forms engines.

#include "Pontrel/application/HoldsApplicationServices.h"

namespace Pontrel {

class FormEnginesManager : public HoldsApplicationServices {
public:
    using HoldsApplicationServices::HoldsApplicationServices;
};

} // namespace Pontrel
