#pragma once
// Platform: holds the process-wide PlatformFactory (a PlatformFactoryIOS),
// made on first use under one-time initialisation and never replaced or
// destroyed. Any thread may call.

#include "Halvik/Platform/PlatformFactory.h"

namespace Halvik {

class Platform {
public:
    Platform() = delete;
    static PlatformFactory& Factory();
};

} // namespace Halvik
