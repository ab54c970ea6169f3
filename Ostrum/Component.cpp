#include "Ostrum/Component.h"

namespace Zyr {

void Component::init()
{
    shutdown_ = false;
}

void Component::shutdown()
{
    shutdown_ = true;
}

bool Component::isShutdown() const
{
    return shutdown_;
}

Component::~Component() = default;

} // namespace Zyr
