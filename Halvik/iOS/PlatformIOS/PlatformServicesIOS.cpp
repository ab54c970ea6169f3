#include "Halvik/iOS/PlatformIOS/PlatformServicesIOS.h"

#include "Halvik/iOS/PlatformIOS/CertificateServiceIOS.h"
#include "Halvik/iOS/PlatformIOS/EncryptionIOS.h"
#include "Halvik/iOS/PlatformIOS/FilesystemIOS.h"
#include "Halvik/iOS/PlatformIOS/FingerprintServiceIOS.h"
#include "Halvik/iOS/PlatformIOS/HttpIOS.h"
#include "Halvik/iOS/PlatformIOS/KeyStorageIOS.h"
#include "Halvik/iOS/PlatformIOS/LocalAuthenticationServiceIOS.h"
#include "Halvik/Platform/BundleInfo.h"
#include "Halvik/Util/Log.h"
#include "Halvik/Platform/LocalizationSettings.h"
#include "Halvik/iOS/PlatformIOS/JsonIOS.h"
#include "Halvik/iOS/PlatformIOS/NetworkStatusServiceIOS.h"

namespace Halvik {

PlatformServicesIOS::PlatformServicesIOS(std::shared_ptr<PlatformPreferences> preferences)
    : PlatformServices(std::move(preferences))
{
    setFilesystem(std::make_shared<FilesystemIOS>());
    setJsonService(std::make_shared<JsonIOS>(filesystem()));
    setEncryption(std::make_shared<EncryptionIOS>());
    setCertificateService(std::make_shared<CertificateServiceIOS>());
    setLocalAuthenticationService(std::make_shared<LocalAuthenticationServiceIOS>());
    if (const auto serviceName = BundleInfo::main().string("KeyStorageServiceName")) {
        setKeyStorage(std::make_shared<KeyStorageIOS>(*serviceName));
    } else {
        Log::warning("No key storage: the setting KeyStorageServiceName is missing");
    }
    setFingerprintService(std::make_shared<FingerprintServiceIOS>(jsonService()));
    setLocalizationSettings(std::make_shared<LocalizationSettings>());
    // Made with its dispatcher; nobody starts it.
    setNetworkStatusService(std::make_shared<NetworkStatusServiceIOS>());
    // The one HTTP client of the registry, over its JSON service.
    setHttp(std::make_shared<HttpIOS>(jsonService()));
}

} // namespace Halvik
