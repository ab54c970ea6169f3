#pragma once
// PlatformServicesIOS: the registry filled with the Linux services, in
// order: the file-system service, the JSON service over it, the encryption
// and certificate services, the local-authentication service (which offers
// no check), the key storage under the service name that the setting
// "KeyStorageServiceName" gives (without the setting the slot stays empty
// and one WARN names it), the fingerprint service over the JSON service
// (which reports biometrics unavailable), the locale settings, the
// network-status service (not started) and the HTTP client over the JSON
// service. The Bluetooth slot stays absent whatever the preferences say. Construction runs on one thread;
// the filled registry may then be read from any thread.

#include "Halvik/Platform/PlatformServices.h"

namespace Halvik {

class PlatformServicesIOS : public PlatformServices {
public:
    explicit PlatformServicesIOS(std::shared_ptr<PlatformPreferences> preferences = nullptr);
};

} // namespace Halvik
