/*
 * Hands out one heap-allocated factory through a static pointer, so no destructor runs at exit.
 */
#include "Halvik/Platform/Platform.h"

#include "Halvik/iOS/PlatformIOS/PlatformFactoryIOS.h"

namespace Halvik {

PlatformFactory& Platform::Factory()
{
    static PlatformFactory* factory = new PlatformFactoryIOS();
    return *factory;
}

} // namespace Halvik
