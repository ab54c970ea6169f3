// The process's location service. On its own, outside grouped compilation,
// so a test program that defines its own sharedInstance links without this
// object.

#include "OSX/VelmorDocsOSX/PlatformOSX/Location/GeolocationIOS.h"
#include "Ostrum/Singleton.h"

Geolocation& Geolocation::sharedInstance()
{
    // This build has no system position source: tracking reports location
    // services as off and no position ever comes.
    return Zyr::singletonInstance<Geolocation, GeolocationIOS>();
}
