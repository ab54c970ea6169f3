#include "Keldar/Security/AuthTokenController.h"

#include "Keldar/Application.h"
#include "Keldar/ClientConfig.h"
#include "Keldar/Data/DeviceInfo.h"
#include "Keldar/InstallID.h"
#include "Keldar/Interface/Dialogs.h"
#include "Keldar/JSON/JsonProcessor.h"
#include "Keldar/Security/Crypto.h"
#include "Keldar/Security/KeyList.h"
#include "Keldar/Security/KeyListImpl.h"
#include "Keldar/Security/PasswordRevalidator.h"
#include "Keldar/Security/StoredCredentials.h"
#include "Keldar/Server/RequestFactory.h"
#include "Keldar/Server/Server.h"
#include "Keldar/ServerModelImpl/SecurityPolicy.h"
#include "Keldar/Workflow/LoginStatus.h"
#include "OSX/VelmorDocsOSX/PlatformOSX/Data/DataPaths.h"
#include "Ostrum/Debug/Channel.h"
#include "Ostrum/Debug/Debug.h"
#include "Ostrum/FileSystem.h"
#include "Ostrum/StringUtil.h"
#include "Ostrum/Task/Scheduler.h"
#include "Ostrum/Task/WorkQueue.h"
#include "Ostrum/Time.h"
#include "Ostrum/UUID.h"
#include "Ostrum/VersionNumber.h"

#include <boost/filesystem/operations.hpp>
#include <boost/make_shared.hpp>
#include <boost/pointer_cast.hpp>

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <mutex>

using Zyr::Crypto::AesKey;

namespace {

constexpr const char* kChannel = "AuthTokenController";

const std::string kDecryptFailedMessage
    = "Failed to decrypt data. This may be due to a problem with the device's keychain. Please try again. If this "
      "error persists please try restarting VelmorDocs, rebooting your device, or reinstalling VelmorDocs.";

const std::string kKeysNotKeptCaption = "Keyring Unavailable";
const std::string kKeysNotKeptMessage
    = "The keyring is unavailable, so the device key that protects the data on this device is kept in memory "
      "for this session only and will not survive a restart. At the next start VelmorDocs offers to reset the "
      "data on this device; your documents are then downloaded again.";
const std::string kResetCaption = "Device Data Cannot Be Read";
const std::string kResetMessage
    = "The device key that protects the data on this device was not kept: the keyring was unavailable, or no "
      "longer holds it. The data on this device cannot be read. Reset the data on this device and sign in again? "
      "Your documents are then downloaded again; changes not yet sent are lost.";

// The user hears once a run that the keys live in memory only.
std::atomic<bool> keysNotKeptTold{false};

// Lies beside the data stores while data there is under keys that no file
// keeps, so that a later run knows it cannot read that data; it goes with
// the data stores.
boost::filesystem::path keysNotKeptMark()
{
    return DataPaths::getDataStorePath() / "KeysNotKept";
}

void markKeysNotKept()
{
    try {
        const boost::filesystem::path mark = keysNotKeptMark();
        Zyr::filesystem::create_private_directories(mark.parent_path());
        const int fd = ::open(mark.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
        if (fd < 0 || ::close(fd) != 0)
            ZYR_ERROR(kChannel, "Could not mark the data as under keys not kept: {0}", std::strerror(errno));
    } catch (...) {
        ZYR_LOG_EXCEPTION(kChannel, "Could not mark the data as under keys not kept");
    }
}

// Whether the data an earlier run left can be read: looked at once for the
// run's key list, at its first login reply, before this run marks data of
// its own; it stays unreadable until a reset.
struct EarlierData {
    std::mutex mutex;
    boost::weak_ptr<KeyList> checkedFor;
    bool unreadable = false;
};
EarlierData earlierData;

// One reset question at a time, however often logins find the keys gone.
std::atomic<bool> resetQuestionOpen{false};

constexpr const char* kDeviceInfoFolder = "updateDeviceInfo2";
constexpr const char* kUpdateInfoPath = "/device/authorization/updateInfo/";

// The wrapped key-file key unwrapped with the key, handed to the key list;
// whether the list is loaded afterwards.
bool loadWith(KeyList& keyList, const AesKey& wrapped, const AesKey& wrappingKey)
{
    keyList.tryToLoad(Zyr::Crypto::decryptKey(wrapped, wrappingKey));
    return keyList.isLoaded();
}

} // namespace

AuthTokenController::AuthTokenController(const boost::shared_ptr<Server>& server)
    : AuthTokenController(server, Scheduler::sharedInstance())
{
}

AuthTokenController::AuthTokenController(const boost::shared_ptr<Server>& server, Scheduler& scheduler)
    : HasServerRef(server), scheduler_(scheduler)
{
    token_ = boost::make_shared<AuthToken>();
}

AuthTokenController::~AuthTokenController() = default;

AuthTokenPtr AuthTokenController::getToken() const
{
    return token_.get();
}

void AuthTokenController::invalidate()
{
    getToken()->setCredentials(Credentials());
    // A login still under way is for the credentials just dropped: its
    // reply is ignored, and a screen asking whether one is under way must
    // not wait on it.
    pendingLogin_.reset();
}

bool AuthTokenController::isLoggingIn() const
{
    return static_cast<bool>(pendingLogin_.get());
}

std::string AuthTokenController::getCurrentUsername() const
{
    return getToken()->getCredentials().getUser();
}

std::string AuthTokenController::getCurrentPassword() const
{
    return getToken()->getCredentials().getPassword();
}

// --- Keys, offline login and storing credentials.

bool AuthTokenController::tryToLoadKeys(const OptionalKey& deviceKey, const Credentials& credentials)
{
    const KeyListPtr keyList = getApp()->getKeyList();
    if (keyList->isLoaded()) {
        ZYR_DEBUG(kChannel, "KeyList is already loaded.");
        return true;
    }
    const ServerConfigPtr config = getServer()->getConfig();
    const StoredCredentialsPtr stored = getApp()->getStoredCredentials();

    if (deviceKey) {
        if (const auto wrapped = stored->getDeviceEncryptedKeyFileKey(config)) {
            if (loadWith(*keyList, *wrapped, *deviceKey)) {
                ZYR_DEBUG(kChannel, "Decrypted key list with {0}", "deviceKey");
                return true;
            }
        }
        if (const auto backup = stored->getDeviceEncryptedKeyFileKeyBackup(config)) {
            if (loadWith(*keyList, *backup, *deviceKey)) {
                ZYR_DEBUG(kChannel, "Decrypted key list with {0}", "backup deviceKey");
                return true;
            }
        }
    }
    if (const auto wrapped = stored->getPasswordEncryptedKeyFileKey(config)) {
        if (loadWith(*keyList, *wrapped, Zyr::Crypto::generateKey(credentials.getPassword()))) {
            ZYR_DEBUG(kChannel, "Decrypted key list with {0}", "password");
            return true;
        }
    } else {
        ZYR_WARN(kChannel, "Could not retrieve password key from the keychain");
    }
    ZYR_WARN(kChannel, "Could not load the keylist with {0} keys", deviceKey ? "device or password" : "password");
    return false;
}

void AuthTokenController::tryValidateOffline()
{
    const AuthTokenPtr token = getToken();
    const Credentials credentials = token->getCredentials();
    const ServerConfigPtr config = getServer()->getConfig();
    const std::string user = credentials.getUser();

    const bool match = !user.empty() && !credentials.getPassword().empty()
                       && getApp()->getStoredCredentials()->compare(config, credentials);
    if (match) {
        ZYR_DEBUG(kChannel, "Offline validation succeeded using stored credentials for user:{0}", user);
        if (tryToLoadKeys(std::nullopt, credentials)) {
            token->setOfflineAuthenticated(true);
            validationFinished(true, "", "");
            return;
        }
        ZYR_WARN(kChannel, "Offline validation succeeded, but key loading failed using stored credentials for user:{0}",
                 user);
    } else {
        ZYR_DEBUG(kChannel, "Offline validation failed using stored credentials for user:{0}", user);
    }
    token->setOfflineAuthenticated(false);
}

void AuthTokenController::storeCredentials(const ServerConfigPtr& config, const OptionalKey& deviceKey,
                                           const Credentials& credentials, const AuthTokenPtr& token,
                                           const boost::shared_ptr<const SecurityPolicy>& policy)
{
    const std::string user = credentials.getUser();
    if (config->getUsername() != user) {
        config->setUsername(user);
        config->save();
    }
    const KeyListPtr keyList = getApp()->getKeyList();
    if (!keyList->isLoaded())
        keyList->generateNewKeys();

    const auto passwordWrapped = keyList->getKeyFileKeyEncryptedWith(Zyr::Crypto::generateKey(credentials.getPassword()));
    if (!passwordWrapped) {
        // Without the wrapped key the key file could never be opened again:
        // neither it nor the credentials are kept.
        ZYR_ERROR(kChannel, "The key-file key could not be wrapped; nothing stored for user:{0}", user);
        return;
    }
    OptionalKey deviceWrapped;
    if (deviceKey)
        deviceWrapped = keyList->getKeyFileKeyEncryptedWith(*deviceKey);

    const StoredCredentialsPtr stored = getApp()->getStoredCredentials();
    stored->storeCredentials(config, user, credentials.getPassword(), *passwordWrapped, deviceWrapped, *token,
                             *policy);
    // A key file whose key is gone at the next start fails every login from
    // then on: the file is written only with its key kept, in the keyring or
    // (wrapped with the device key) in the backup file.
    if (stored->keepsValuesAcrossRuns() || (deviceWrapped && stored->hasDeviceEncryptedKeyBackup(config))) {
        keyList->saveKeys();
        return;
    }
    ZYR_WARN(kChannel, "No keyring keeps the key-file key: the key file is not written, the keys last for this run");
    markKeysNotKept();
    if (!keysNotKeptTold.exchange(true)) {
        WorkQueue::sharedInstance().performOnWorkerThread([] {
            getApp()->showDialog(true, kKeysNotKeptMessage, kKeysNotKeptCaption, Dialogs::DialogButtons::OK,
                                 Dialogs::DialogStyle::Question);
        });
    }
}

bool AuthTokenController::earlierKeysGone(const ServerConfigPtr& config, bool keysLoaded)
{
    // A key file that nothing stored can open: an earlier run kept its key
    // in a keyring that is gone, or (before the key file waited for its
    // key) in memory only.
    if (!keysLoaded) {
        const StoredCredentialsPtr stored = getApp()->getStoredCredentials();
        return KeyListImpl::getKeyListFileExists() && !stored->getPasswordEncryptedKeyFileKey(config)
               && !stored->getDeviceEncryptedKeyFileKey(config)
               && !stored->getDeviceEncryptedKeyFileKeyBackup(config);
    }
    // Data an earlier run marked: its keys lived in that run's memory. Only
    // a key list that keeps its keys in the key file loses them so.
    const KeyListPtr keyList = getApp()->getKeyList();
    if (!boost::dynamic_pointer_cast<KeyListImpl>(keyList))
        return false;
    const std::lock_guard<std::mutex> lock(earlierData.mutex);
    if (earlierData.checkedFor.lock() != keyList) {
        earlierData.checkedFor = keyList;
        boost::system::error_code error;
        earlierData.unreadable = boost::filesystem::exists(keysNotKeptMark(), error);
    }
    return earlierData.unreadable;
}

void AuthTokenController::offerReset(const Credentials& credentials)
{
    if (resetQuestionOpen.exchange(true)) {
        return;
    }
    ZYR_WARN(kChannel, "Nothing stored opens the data on this device: offering a reset");
    // Asked off the login path: the login has failed already, and a question
    // nobody answers holds a worker, never a login or a transfer.
    const boost::weak_ptr<AuthTokenController> weak = shared_from_this();
    WorkQueue::sharedInstance().performOnWorkerThread([weak, credentials] {
        const bool reset = getApp()->showDialog(true, kResetMessage, kResetCaption, Dialogs::DialogButtons::YesNo,
                                                Dialogs::DialogStyle::Question)
                           == Dialogs::DialogResult::Yes;
        if (!reset) {
            ZYR_WARN(kChannel, "The reset of the data on this device was declined");
            resetQuestionOpen = false;
            return;
        }
        ZYR_WARN(kChannel, "Resetting the data on this device: the data stores and queued requests removed, new keys");
        const AuthTokenControllerPtr self = weak.lock();
        const boost::shared_ptr<Server> server = self ? self->getServer() : boost::shared_ptr<Server>();
        if (server)
            server->shutdownDatastore();
        DataPaths::removePath(DataPaths::getDataStorePath());
        DataPaths::removePath(DataPaths::getPostDataPath());
        getApp()->getKeyList()->generateNewKeys();
        {
            const std::lock_guard<std::mutex> lock(earlierData.mutex);
            earlierData.unreadable = false;
        }
        resetQuestionOpen = false;
        // The same user signs in again over the new keys, unless another
        // login took the token meanwhile.
        if (server && self->getToken()->getCredentials() == credentials) {
            self->tryValidateOnline();
        }
    });
}

void AuthTokenController::resetStoredUsernameAndPassword()
{
    const AuthTokenPtr token = getToken();
    const Credentials credentials = token->getCredentials();
    const std::string user = credentials.getUser();
    if (user.empty() || credentials.getPassword().empty() || !token->isAuthenticated())
        return;
    getApp()->getStoredCredentials()->storeUserNameAndPasswordIfEnabled(getServer()->getConfig(), user,
                                                                        credentials.getPassword(), *token);
}

void AuthTokenController::validationFinished(bool success, const JsonWrapperPtr& response, const std::string& reason,
                                             const std::string& message)
{
    getServer()->middlewareTokenUpdated(success, response, true, reason, message);
}

void AuthTokenController::validationFinished(bool success, const std::string& reason, const std::string& message)
{
    getServer()->middlewareTokenUpdated(success, JsonWrapper::make(), false, reason, message);
}

// --- Online login.

void AuthTokenController::tryValidateOnline()
{
    std::lock_guard<std::recursive_mutex> lock(validationMutex_);
    if (const RequestPtr pending = pendingLogin_.get()) {
        ZYR_WARN(kChannel, "Tried to validate while a validation ({0}) was pending", pending);
        return;
    }
    const Credentials credentials = getToken()->getCredentials();
    const boost::shared_ptr<Server> server = getServer();
    const ServerConfigPtr config = server->getConfig();

    // Unlocking early lets the work that follows the login read its data
    // even before the reply arrives; the login goes on either way.
    if (const auto wrapped = getApp()->getStoredCredentials()->getPasswordEncryptedKeyFileKey(config)) {
        const KeyListPtr keyList = getApp()->getKeyList();
        if (!loadWith(*keyList, *wrapped, Zyr::Crypto::generateKey(credentials.getPassword())))
            ZYR_WARN(kChannel, "Could not load the keylist based on the password key");
    } else {
        ZYR_WARN(kChannel,
                 "Not trying to load key file for credentials {0} as we do not have the passwordEncryptedKey from the "
                 "keychain",
                 credentials.getUser());
    }

    const auto self = shared_from_this();
    const RequestPtr request = server->getRequestFactory()->makeRequest(self);
    if (!request)
        BOOST_THROW_EXCEPTION(Zyr::NullPointerException());
    getToken()->applyTo(*request);

    Request::RequestSignals& signals = request->getSignals();
    loginFailureConnection_ = signals.failure.connect(
        [self, credentials](const RequestPtr& failed) { self->badResponse(failed, credentials); });

    auto processor = boost::make_shared<JsonProcessor>();
    processor->objectPtrArrived.connect(
        [self, credentials](const JsonWrapperPtr& reply) { self->jsonResponse(reply, credentials); });
    request->addProcessor(processor);

    // The body holds the password: it stays in memory and is wiped with the
    // exchange, never written to a file.
    request->setJsonPostDataInMemory(makeLoginBody(credentials));

    // Only its own: a login begun since must stay pending.
    signals.closed.connect([self](const RequestPtr& closed) { self->pendingLogin_.compareAndSet(closed, RequestPtr()); });
    signals.closed.connect_extended([server](const boost::signals2::connection& connection, const RequestPtr& closed) {
        server->determineOnlineStatus(connection, closed);
    });

    // Stored before the start so that a reply faster than this thread finds
    // it; a start that throws must not leave it behind, or no later login
    // could begin.
    pendingLogin_ = request;
    try {
        request->doStart();
    } catch (...) {
        if (pendingLogin_.get() == request)
            pendingLogin_.reset();
        loginFailureConnection_.disconnect();
        throw;
    }
}

bool AuthTokenController::serverIsAtLeastVersion2() const
{
    const boost::shared_ptr<Server> server = getServer();
    const VersionNumberPtr version = server ? server->getServerVersionNumber() : VersionNumberPtr();
    return version && !(*version < VersionNumber(2, 0, 0, 0));
}

std::string AuthTokenController::makeLoginBody(const Credentials& credentials) const
{
    const InstallID& installId = InstallID::sharedInstance();
    JsonWriter body;
    body.write("deviceInformation", getDeviceInfo(!serverIsAtLeastVersion2()).getObject());
    body.write("installationId", static_cast<std::string>(installId));
    body.write("password", credentials.getPassword());
    body.write("uniqueDeviceIdentifier", installId.getDevicePart());
    body.write("username", credentials.getUser());
    std::string text = body.getString();
    std::string& password = body.getObject()["password"].get_ref<std::string&>();
    Zyr::Crypto::wipe(password.data(), password.size());
    return text;
}

JsonWriter AuthTokenController::getDeviceInfo(bool oldForm) const
{
    const DeviceInfo& device = DeviceInfo::sharedInstance();
    JsonWriter info;
    info.write("name", device.getName());
    info.write("model", device.getModel());
    info.write("systemName", device.getSystemName());
    info.write("systemVersion", device.getSystemVersion());
    info.write("applicationVersion", device.getApplicationVersion());
    info.write("protocolVersion", device.getProtocolVersion());
    info.write("productName", ServerModel::ProductToString(device.getProduct()));
    info.write("devBuild", device.isDevBuild());
    info.write("bundleName", device.getBundleName());
    if (oldForm) {
        info.write("totalDiskSize", StringUtil::toString(static_cast<unsigned long long>(device.getTotalDiskSize())));
        info.write("freeDiskSize", StringUtil::toString(static_cast<unsigned long long>(device.getFreeDiskSize())));
        info.write("appUsedDiskSize", StringUtil::toString(static_cast<unsigned long long>(device.getAppUsedDiskSize())));
    }
    const std::string pushToken = getApp()->getClientConfig()->getPushToken();
    if (!pushToken.empty())
        info.write("pushToken", pushToken);
    return info;
}

void AuthTokenController::jsonResponse(const JsonWrapperPtr& response, const Credentials& credentials)
{
    const AuthTokenPtr token = getToken();
    if (!(credentials == token->getCredentials())) {
        ZYR_WARN(kChannel, "Login response for old credentials - ignoring");
        return;
    }
    const boost::shared_ptr<Server> server = getServer();
    bool success = false;
    response->read("success", success);
    if (!success) {
        std::string reason;
        std::string message;
        response->read("loginStatus", reason);
        response->read("message", message);
        const ServerConfigPtr config = server->getConfig();
        const StoredCredentialsPtr stored = getApp()->getStoredCredentials();
        if (stored->compare(config, credentials))
            stored->clearCredentials(config);
        validationFinished(false, response, reason, message);
        return;
    }

    const ServerConfigPtr config = server->getConfig();
    // A switch to another server becomes final only now that it accepted the
    // login; its keys and credentials belong to the switched-to server.
    getApp()->completeServerSwitch(server);

    std::string sessionId;
    if (!response->read("sessionId", sessionId))
        ZYR_ERROR(kChannel, "No session ID for {0}", *token);

    const Time::SteadyTimePoint now = Time::currentSteadyTime();
    Time::SteadyTimePoint expiry;
    long long ttlMillis = 0;
    if (response->read("ttl", ttlMillis)) {
        expiry = now + std::chrono::milliseconds(ttlMillis);
        ZYR_DEBUG(kChannel, "Expires in {0}",
                  Time::toString(std::chrono::duration_cast<std::chrono::seconds>(expiry - now)));
    } else {
        ZYR_WARN(kChannel, "Could not read TTL from response defaulting to {0}", "10 minutes");
        expiry = now + std::chrono::seconds(600);
    }
    if (expiry < now + std::chrono::seconds(60)) {
        ZYR_ERROR(kChannel, "Expiry was {0}; resetting to 1 minute from now", Time::toString(expiry, "%c"));
        expiry = now + std::chrono::seconds(60);
    }

    OptionalKey deviceKey;
    std::string deviceKeyText;
    if (response->read("deviceKey", deviceKeyText))
        deviceKey = Zyr::Crypto::decodeKeyBase64(deviceKeyText);

    const bool loaded = tryToLoadKeys(deviceKey, credentials);
    const SecurityPolicyConstPtr policy = server->getSecurityPolicy();
    if (policy->getAllowDeviceEncryption()) {
        const bool keysGone = earlierKeysGone(config, loaded);
        if (!loaded || keysGone) {
            ZYR_WARN(kChannel, "{0}",
                     loaded ? "The data on this device is under keys an earlier run did not keep"
                            : "Failed to load key list after online login");
            validationFinished(false, response, LoginStatus::LoginFailure::ERROR_, kDecryptFailedMessage);
            server->sendLogs();
            if (keysGone)
                offerReset(credentials);
            return;
        }
    }

    bool forcePolicyUpdate = false;
    if (response->read("forceSecurityPolicyUpdate", forcePolicyUpdate) && forcePolicyUpdate) {
        config->setSecurityPolicyEtag("");
        config->save();
    }
    // Before storing: the stored credentials may keep the session.
    token->setOnlineSession(sessionId, expiry);
    storeCredentials(config, deviceKey, credentials, token, policy);
    scheduler_.in(token->getTTL(), PasswordRevalidator(shared_from_this(), ++renewals_));
    if (serverIsAtLeastVersion2()) {
        const auto self = shared_from_this();
        WorkQueue::sharedInstance().perform([self] { self->updateDeviceInfo(); }, DispatchType::WorkerThread);
    }
    validationFinished(true, response, "", "");
}

void AuthTokenController::badResponse(const RequestPtr& request, const Credentials& /*credentials*/)
{
    ZYR_DEBUG(kChannel, "Authentication request finished {0}", "unsuccessfully");
    const int code = request->getHttpResponseCode();
    ZYR_DEBUG("Server", "processFailedValidation status code={0}", code);

    if (code >= 300 && code <= 499) {
        ZYR_WARN(kChannel, "Got a HTTP {0}, logging user out", code);
        getApp()->processEvent(
            boost::make_shared<LoginStatus::LoginFailure>(LoginStatus::LoginFailure::AUTHENTICATION_FAILED, ""));
        return;
    }

    const AuthTokenPtr token = getToken();
    std::string reason;
    std::string message;
    if (!token->isOfflineAuthenticated()) {
        if (code == 0) {
            const boost::shared_ptr<Server> server = getServer();
            const SecurityPolicyConstPtr policy = server->getSecurityPolicy();
            if (policy->isServerPolicy() && policy->isAllowOfflineLogin()
                && getApp()->getStoredCredentials()->hasOfflineCredentials(server->getConfig())) {
                reason = LoginStatus::LoginFailure::OFFLINE_BAD_CREDENTIALS;
            } else {
                message = request->failureTextForUser();
                reason = LoginStatus::LoginFailure::SERVER_UNAVAILABLE;
            }
        } else if (code >= 500 && code <= 599) {
            message = request->getErrorMessage();
            reason = LoginStatus::LoginFailure::ERROR_;
        }
    }
    token->clearOnlineSession();
    validationFinished(token->isAuthenticated(), reason, message);
}

// --- Device information.

void AuthTokenController::updateDeviceInfo()
{
    const boost::shared_ptr<Server> server = getServer();
    const RequestPtr request
        = server->getRequestFactory()->makeRequest(kUpdateInfoPath + InstallID::sharedInstance().getDevicePart());
    if (!request)
        BOOST_THROW_EXCEPTION(Zyr::NullPointerException());
    pendingDeviceInfoUpdate_ = request;

    const boost::filesystem::path body
        = DataPaths::getPostDataPath() / kDeviceInfoFolder / UUID::makeRandom().toString();
    Request::writePostDataFile(body, getDeviceInfo(true).getString());
    request->setScrambledPostDataFile(body, Request::JsonPostData(), true);

    const auto self = shared_from_this();
    Request::RequestSignals& signals = request->getSignals();
    signals.closed.connect_extended([server](const boost::signals2::connection& connection, const RequestPtr& closed) {
        server->determineOnlineStatus(connection, closed);
    });
    signals.closed.connect_extended(
        [self](const boost::signals2::connection&, const RequestPtr& closed) { self->updateDeviceInfoFinished(closed); });

    try {
        request->doStart();
    } catch (const Request::PostDataNotFound&) {
        ZYR_LOG_EXCEPTION(kChannel, "updateDeviceInfoRequest could not read post data");
        updateDeviceInfoFinished(request);
    } catch (...) {
        ZYR_LOG_EXCEPTION(kChannel, "updateDeviceInfoRequest could not start");
        updateDeviceInfoFinished(request);
    }
}

void AuthTokenController::updateDeviceInfoFinished()
{
    updateDeviceInfoFinished(pendingDeviceInfoUpdate_.get());
}

void AuthTokenController::updateDeviceInfoFinished(const RequestPtr& request)
{
    // Only this update's own request: a later login may already have started
    // the next one, whose slots are being connected on another thread.
    pendingDeviceInfoUpdate_.compareAndSet(request, RequestPtr());
    // A closed request drops its slots itself right after its closed signal,
    // which is running now; destroying them from inside it is not safe.
    if (request && request->getStatus() != Request::goodClosed && request->getStatus() != Request::badClosed)
        request->disconnectAll();
}
