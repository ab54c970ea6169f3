// The process's application object. On its own, outside grouped
// compilation, so a test program that defines its own sharedInstance links
// without this object.

#include "OSX/VelmorDocsOSX/PlatformOSX/Application/ApplicationOSX.h"
#include "Ostrum/Singleton.h"

Application& Application::sharedInstance()
{
    return Zyr::singletonInstance<Application, ApplicationOSX>();
}
