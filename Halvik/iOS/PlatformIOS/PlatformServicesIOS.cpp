#include "Halvik/iOS/PlatformIOS/PlatformServicesIOS.h"

#include "Halvik/iOS/PlatformIOS/FilesystemIOS.h"
#include "Halvik/iOS/PlatformIOS/HttpIOS.h"
#include "Halvik/Platform/LocalizationSettings.h"
#include "Halvik/iOS/PlatformIOS/JsonIOS.h"
#include "Halvik/iOS/PlatformIOS/NetworkStatusServiceIOS.h"

namespace Halvik {

PlatformServicesIOS::PlatformServicesIOS(std::shared_ptr<PlatformPreferences> preferences)
    : PlatformServices(std::move(preferences))
{
    setFilesystem(std::make_shared<FilesystemIOS>());
    setJsonService(std::make_shared<JsonIOS>(filesystem()));
    setLocalizationSettings(std::make_shared<LocalizationSettings>());
    // Made with its dispatcher; nobody starts it.
    setNetworkStatusService(std::make_shared<NetworkStatusServiceIOS>());
    // The one HTTP client of the registry, over its JSON service.
    setHttp(std::make_shared<HttpIOS>(jsonService()));
}

} // namespace Halvik
