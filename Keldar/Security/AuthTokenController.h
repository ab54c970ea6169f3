#pragma once
// AuthTokenController: keeps the AuthToken of one server and carries out
// every check of its credentials: the online login (one request, started
// directly, never queued) with its reply, the renewal of the session when
// its lifetime runs out, the offline check against the stored credentials,
// unlocking the key list from the wrapped key-file keys, storing the
// credentials after a login, and the device-information update of newer
// servers. Every outcome reaches the server session through
// Server::middlewareTokenUpdated (validationFinished), and only there.
//
// Threads: any thread may call it. tryValidateOnline holds the validation
// lock for its whole run, so logins are started one at a time and a second
// one while a login is pending is refused with a warning. The pending
// requests sit in guarded pointers; the token guards itself. The reply
// handlers run on the thread that delivers the request's signals and take
// no lock of the controller; the renewal runs on the worker pool through
// the scheduler the controller was given. Always held in a shared pointer:
// request callbacks and scheduled work hold references to it.

#include "Keldar/JSON/JsonWrapper.h"
#include "Keldar/JSON/JsonWriter.h"
#include "Keldar/Security/AesKey.h"
#include "Keldar/Security/Credentials.h"
#include "Keldar/Server/AuthToken.h"
#include "Keldar/Server/Request.h"
#include "Keldar/Server/ServerRef.h"
#include "Keldar/ServerConfig.h"
#include "Ostrum/AtomicPtr.h"

#include <boost/enable_shared_from_this.hpp>
#include <boost/noncopyable.hpp>
#include <boost/shared_ptr.hpp>
#include <boost/signals2/connection.hpp>
#include <boost/weak_ptr.hpp>

#include <atomic>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>

class Scheduler;
class SecurityPolicy;
class Server;

class AuthTokenController : private boost::noncopyable,
                            public boost::enable_shared_from_this<AuthTokenController>,
                            public HasServerRef {
public:
    using OptionalKey = std::optional<Zyr::Crypto::AesKey>;

    // The renewal is scheduled on the given scheduler (the shared one by
    // default); it must outlive the controller.
    explicit AuthTokenController(const boost::shared_ptr<Server>& server);
    AuthTokenController(const boost::shared_ptr<Server>& server, Scheduler& scheduler);
    virtual ~AuthTokenController();

    // The token: always the same object.
    AuthTokenPtr getToken() const;
    // Empty credentials, which also end any session and offline login.
    void invalidate();
    // A login request is pending.
    bool isLoggingIn() const;
    // The token's user name, lower case.
    std::string getCurrentUsername() const;
    // The token's password (held in memory only).
    std::string getCurrentPassword() const;

    // Unlocks the key list: the device-wrapped key-file key, then its backup
    // copy, both with the device key, then the password-wrapped one; the
    // first that loads the list wins. True when the list is loaded.
    bool tryToLoadKeys(const OptionalKey& deviceKey, const Credentials& credentials);
    // Offline login against the stored credentials: on success the token
    // becomes offline-authenticated and the outcome is reported; a failure
    // clears the offline flag and reports nothing.
    void tryValidateOffline();
    // After an online login: the configuration's user name, new keys when
    // none are loaded, the wrapped key-file keys and what the policy allows
    // to be kept, then the key file, but only when its key outlives the run
    // (in the keyring or the device-key backup); otherwise the data is
    // marked as under keys not kept, and the user is told, once a run, that
    // the keys last for this run only.
    void storeCredentials(const ServerConfigPtr& config, const OptionalKey& deviceKey, const Credentials& credentials,
                          const AuthTokenPtr& token, const boost::shared_ptr<const SecurityPolicy>& policy);
    // Re-applies the stored-password rule of the current policy while the
    // token holds authenticated credentials.
    void resetStoredUsernameAndPassword();
    // The two ways an outcome is reported: with the server's reply (online)
    // or with an empty document (offline).
    void validationFinished(bool success, const JsonWrapperPtr& response, const std::string& reason,
                            const std::string& message);
    void validationFinished(bool success, const std::string& reason, const std::string& message);

    // Starts a login with the token's credentials unless one is pending.
    // Exceptions of building or starting the request leave it; the
    // controller then holds no pending login.
    void tryValidateOnline();
    // Sends the device information (servers from 2.0.0.0); the reply is not
    // read.
    void updateDeviceInfo();
    // The device-information object; the older form carries the disk sizes.
    JsonWriter getDeviceInfo(bool oldForm) const;
    // The parsed login reply, for the credentials the login was sent with.
    // When nothing this run can find opens the device's data, the login
    // fails and a reset is offered (offerReset).
    void jsonResponse(const JsonWrapperPtr& response, const Credentials& credentials);
    // The login request failed (no answer, or a status outside 200-299).
    void badResponse(const RequestPtr& request, const Credentials& credentials);
    // Drops the pending device-information request and its slots.
    void updateDeviceInfoFinished();
    void updateDeviceInfoFinished(const RequestPtr& request);
    // Whether the renewal scheduled with that number is the latest: each
    // successful login schedules one and supersedes the earlier, so the
    // session has one renewal, due a session's lifetime after its last
    // login.
    bool isLatestRenewal(std::uint64_t renewal) const { return renewal == renewals_.load(); }

private:
    // Whether nothing this run can find opens the device's data: a key file
    // that nothing stored opens, or data an earlier run marked as under keys
    // it kept in memory only.
    bool earlierKeysGone(const ServerConfigPtr& config, bool keysLoaded);
    // Asks the user, on a worker and without waiting, whether to reset the
    // device's data; a yes removes the data stores and queued requests,
    // makes new keys and logs the same credentials in again.
    void offerReset(const Credentials& credentials);
    // The login body; holds the password.
    std::string makeLoginBody(const Credentials& credentials) const;
    bool serverIsAtLeastVersion2() const;

    Zyr::AtomicPtr<AuthToken> token_;
    std::recursive_mutex validationMutex_;
    Zyr::AtomicPtr<Request> pendingLogin_;
    Zyr::AtomicPtr<Request> pendingDeviceInfoUpdate_;
    boost::signals2::scoped_connection loginFailureConnection_;
    std::atomic<std::uint64_t> renewals_{0};
    Scheduler& scheduler_;
};

using AuthTokenControllerPtr = boost::shared_ptr<AuthTokenController>;
