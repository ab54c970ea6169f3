#pragma once
// VelmorFormsUrlSchemeHandler: the one URL scheme handler, for the forms
// links the core hands over as open-URL events.

#include "Pontrel/application/HoldsApplicationServices.h"

namespace Pontrel {

class VelmorFormsUrlSchemeHandler : public HoldsApplicationServices {
public:
    using HoldsApplicationServices::HoldsApplicationServices;
};

} // namespace Pontrel
