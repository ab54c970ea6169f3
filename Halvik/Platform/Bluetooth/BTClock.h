#pragma once
// Where the Bluetooth classes read "now": a callable given at construction,
// Date::now unless a test hands in a clock it moves itself. It is called
// from the roles' call-back threads, so a replacement must be thread-safe.

#include "Halvik/Util/Date.h"

#include <functional>

namespace Halvik {

using BTClock = std::function<Date()>;

inline BTClock btSystemClock()
{
    return [] { return Date::now(); };
}

} // namespace Halvik
