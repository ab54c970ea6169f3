/*
 * Shares ownership of the platform services through one getter and setter pair per slot. make()
 * obtains a registry from the platform factory, the setters move services in, and callers read
 * them through the getters. A service lives as long as the registry or some caller still holds a
 * pointer to it.
 */
#pragma once
// PlatformServices: the registry of the utility library's platform
// services, one instance of each. Every slot starts absent; the platform's
// registry (PlatformServicesIOS) fills them once when it is made. Slots are
// plain references without a lock: set during construction, read afterwards
// from any thread. The slots hold forward-declared types (include the
// service's own header to use one).

#include "Halvik/Platform/Filesystem/Filesystem.h"
#include "Halvik/Platform/Json/JsonService.h"
#include "Halvik/Platform/PlatformPreferences.h"

#include <memory>

namespace Halvik {

// A declaration is enough to store and pass a shared_ptr, whose deleter is fixed where the service
// is made. Calling a service needs its full type.
class Http;
class Encryption;
class CertificateService;
class BTCentralManager;
class LocalAuthenticationService;
class LocalizationSettings;
class NetworkStatusService;
class KeyStorage;
class FingerprintService;

class PlatformServices {
public:
    // The preferences are not consulted.
    explicit PlatformServices(std::shared_ptr<PlatformPreferences> preferences = nullptr);
    // Virtual because the platform's registry derives from this class and is handed out as the
    // base type.
    virtual ~PlatformServices() = default;

    // The registry that Platform::Factory() makes for these preferences.
    static std::shared_ptr<PlatformServices> make(std::shared_ptr<PlatformPreferences> preferences = nullptr);

    // As with the other getters, the result refers to the slot itself and not to a copy: it shows
    // a later set and dangles once the registry is gone. Copy the pointer to keep the service
    // longer, and test it before use, since an unset slot is null.
    const std::shared_ptr<Http>& http() const { return http_; }
    // As with the other setters, the old service loses the registry's hold on it and is destroyed
    // here if nobody else has one. Passing nullptr empties the slot. A set during another thread's
    // read of the same slot is a data race, because only the reference count of a shared_ptr is
    // atomic.
    void setHttp(std::shared_ptr<Http> value) { http_ = std::move(value); }
    const JsonServicePtr& jsonService() const { return jsonService_; }
    void setJsonService(JsonServicePtr value) { jsonService_ = std::move(value); }
    const FilesystemPtr& filesystem() const { return filesystem_; }
    void setFilesystem(FilesystemPtr value) { filesystem_ = std::move(value); }
    const std::shared_ptr<Encryption>& encryption() const { return encryption_; }
    void setEncryption(std::shared_ptr<Encryption> value) { encryption_ = std::move(value); }
    const std::shared_ptr<CertificateService>& certificateService() const { return certificateService_; }
    void setCertificateService(std::shared_ptr<CertificateService> value) { certificateService_ = std::move(value); }
    const std::shared_ptr<BTCentralManager>& centralManagerService() const { return centralManagerService_; }
    void setCentralManagerService(std::shared_ptr<BTCentralManager> value) { centralManagerService_ = std::move(value); }
    const std::shared_ptr<LocalAuthenticationService>& localAuthenticationService() const { return localAuthenticationService_; }
    void setLocalAuthenticationService(std::shared_ptr<LocalAuthenticationService> value)
    {
        localAuthenticationService_ = std::move(value);
    }
    const std::shared_ptr<LocalizationSettings>& localizationSettings() const { return localizationSettings_; }
    void setLocalizationSettings(std::shared_ptr<LocalizationSettings> value) { localizationSettings_ = std::move(value); }
    const std::shared_ptr<NetworkStatusService>& networkStatusService() const { return networkStatusService_; }
    void setNetworkStatusService(std::shared_ptr<NetworkStatusService> value) { networkStatusService_ = std::move(value); }
    const std::shared_ptr<KeyStorage>& keyStorage() const { return keyStorage_; }
    void setKeyStorage(std::shared_ptr<KeyStorage> value) { keyStorage_ = std::move(value); }
    const std::shared_ptr<FingerprintService>& fingerprintService() const { return fingerprintService_; }
    void setFingerprintService(std::shared_ptr<FingerprintService> value) { fingerprintService_ = std::move(value); }

private:
    // Members are released in reverse order of declaration, so fingerprintService_ goes first and
    // http_ last. Keep that in mind when reordering them, in case one service uses another while
    // it is destroyed.
    std::shared_ptr<Http> http_;
    JsonServicePtr jsonService_;
    FilesystemPtr filesystem_;
    std::shared_ptr<Encryption> encryption_;
    std::shared_ptr<CertificateService> certificateService_;
    std::shared_ptr<BTCentralManager> centralManagerService_;
    std::shared_ptr<LocalAuthenticationService> localAuthenticationService_;
    std::shared_ptr<LocalizationSettings> localizationSettings_;
    std::shared_ptr<NetworkStatusService> networkStatusService_;
    std::shared_ptr<KeyStorage> keyStorage_;
    std::shared_ptr<FingerprintService> fingerprintService_;
};

} // namespace Halvik
