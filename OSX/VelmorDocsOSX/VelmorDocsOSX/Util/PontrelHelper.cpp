/*
 * Asks the platform factory for an empty byte buffer, then fetches the bridge's application and
 * prints its name to standard output.
 */
#include "OSX/VelmorDocsOSX/VelmorDocsOSX/Util/PontrelHelper.h"

#include "Halvik/Platform/Platform.h"
#include "Halvik/Platform/PlatformFactory.h"
#include "Pontrel/application/ApplicationServices.h"

#include <iostream>

void PontrelHelper::testPontrelLoaded()
{
    // Made and dropped: only the factory's set-up matters.
    (void)Halvik::Platform::Factory().bytesFactory()->emptyBytes(0);
    const auto app = Pontrel::getApp();
    std::cout << "Starting " << app->getName() << std::endl;
}
