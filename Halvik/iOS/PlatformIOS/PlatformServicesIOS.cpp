#include "Halvik/iOS/PlatformIOS/PlatformServicesIOS.h"

#include "Halvik/iOS/PlatformIOS/FilesystemIOS.h"
#include "Halvik/iOS/PlatformIOS/JsonIOS.h"

namespace Halvik {

PlatformServicesIOS::PlatformServicesIOS(std::shared_ptr<PlatformPreferences> preferences)
    : PlatformServices(std::move(preferences))
{
    setFilesystem(std::make_shared<FilesystemIOS>());
    setJsonService(std::make_shared<JsonIOS>(filesystem()));
}

} // namespace Halvik
