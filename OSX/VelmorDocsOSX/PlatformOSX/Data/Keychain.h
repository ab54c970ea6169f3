#pragma once
// The platform's secret store as the platform services use it: the utility
// library's keychain interface and its Secret Service client. Any program
// that includes this header has the client's one warning (no Secret
// Service) written to the credential store's log channel, saying that
// credentials are then kept in memory for the session only.

#include "Halvik/iOS/PlatformIOS/KeychainAccess.h"
#include "Halvik/iOS/PlatformIOS/SecretServiceKeychain.h"

using Halvik::KeychainAccess;
using Halvik::SecretServiceKeychain;

namespace PlatformOSX {

bool routeSecretServiceWarning();
// Installs the route during static initialisation, before any first use.
inline const bool secretServiceWarningRouted = routeSecretServiceWarning();

} // namespace PlatformOSX
