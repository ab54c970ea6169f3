#pragma once
// DeviceApiModel: the device API's login and sessions, served by a
// LoopbackServer. Users have passwords; "/device/authorization/login" (POST,
// JSON) checks "username", "password", "installationId" and
// "uniqueDeviceIdentifier" and answers with a new random "sessionId", its
// "ttl", a "deviceKey" (Base64 of 32 bytes, the same for a user and device
// every time), "forceSecurityPolicyUpdate" and the server and user details,
// or, when refused or scripted to fail, "success" false with "loginStatus"
// and "message". Sessions end after their ttl. requireSession() wraps a
// handler so that it answers 401 unless the request carries
// "Cookie: JSESSIONID=<a live session id>".
//
// "/device/authorization/updateInfo/<device part>" (POST, JSON) takes the
// device information after a login and answers 200; the server's record
// keeps what was sent.
//
// Later endpoints are added through the server's routes and requireSession.
// Any thread may call; handlers run on the server's I/O thread.

#include "TestSupport/Loopback/LoopbackServer.h"

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

namespace VelmorTest {

class DeviceApiModel {
public:
    static constexpr const char* LoginPath = "/device/authorization/login";
    static constexpr const char* UpdateInfoPath = "/device/authorization/updateInfo/";

    explicit DeviceApiModel(LoopbackServer& server);
    ~DeviceApiModel();
    DeviceApiModel(const DeviceApiModel&) = delete;
    DeviceApiModel& operator=(const DeviceApiModel&) = delete;

    void addUser(const std::string& username, const std::string& password);
    // Lifetime of the sessions opened from now on (default 10 minutes).
    void setSessionTtl(std::chrono::milliseconds ttl);
    // Ends every session now, as a server that drops its sessions before
    // their ttl does; the clients still count them live.
    void expireSessions();
    void setForceSecurityPolicyUpdate(bool force);
    // Every later login is refused with this status and message, until
    // cleared with an empty status.
    void scriptLoginFailure(const std::string& loginStatus, const std::string& message);

    // Runs the hook on the server's I/O thread for each later login, after
    // its head and before its body is read (a test may block there to hold
    // the login back).
    void beforeLogin(std::function<void(const RecordedRequest&)> hook);

    Handler requireSession(Handler inner) const;
    // A user's device, as a login named it.
    struct Device {
        std::string username;
        std::string uniqueDeviceIdentifier;
        bool operator<(const Device& other) const
        {
            return std::tie(username, uniqueDeviceIdentifier)
                   < std::tie(other.username, other.uniqueDeviceIdentifier);
        }
    };
    using DeviceHandler = std::function<Reply(const RecordedRequest&, const Device&)>;
    // As requireSession, and hands the handler the device whose login
    // opened the session.
    Handler requireDeviceSession(DeviceHandler inner) const;
    // Whether the id names a session that has not ended.
    bool isSessionLive(const std::string& sessionId) const;
    // The device key the model gives this user on this device.
    std::string deviceKeyFor(const std::string& username, const std::string& uniqueDeviceIdentifier) const;

    // The details every successful login carries.
    static constexpr const char* ServerName = "Loopback Server";
    static constexpr const char* TenantName = "loopback";
    // The "databaseId" of a user's logins: the same for a user on every
    // login and in every model, so a later login (or a later process)
    // reopens the same data store; another user gets another one.
    static std::string databaseIdFor(const std::string& username);

    // The device status check (no session needed): "/device/authorization/
    // status" (POST, JSON with "installID" and "uniqueDeviceIdentifier")
    // answers "serverVersion" and, for a device whose wipe was ordered,
    // "wipeStatus" with the wipe phrase; a body without the device
    // identifier answers 400.
    static constexpr const char* StatusPath = "/device/authorization/status";
    void setServerVersion(const std::string& version);
    void orderWipe(const std::string& uniqueDeviceIdentifier);
    // Every later status request fails with this HTTP status, until 0.
    void scriptStatusFailure(int httpStatus);
    int statusRequests() const;

    // GET "/device/ping": 200 for the cookie of a live session, 401
    // otherwise; or 200 whatever the cookie once told so.
    static constexpr const char* PingPath = "/device/ping";
    void setPingAnswersWithoutSession(bool answer);
    // The next pings answer these statuses first, whatever the cookie.
    void scriptPingStatuses(std::vector<int> statuses);
    // GET "/device/authorization/logout": ends the session the cookie names;
    // 200 either way.
    static constexpr const char* LogoutPath = "/device/authorization/logout";
    // GET "/device/libraries", an ordinary endpoint: each call takes the
    // next scripted status (200 with an empty list); once none is left, 200
    // for the cookie of a live session and 401 otherwise.
    static constexpr const char* LibrariesPath = "/device/libraries";
    void scriptLibrariesStatuses(std::vector<int> statuses);
    // POST "/device/logging/log" and "/device/logging/crash" need no
    // session; each log upload takes the next scripted status, 200 once none
    // is left. The server records their bodies and headers as received.
    static constexpr const char* LogUploadPath = "/device/logging/log";
    static constexpr const char* CrashReportPath = "/device/logging/crash";
    void scriptLogUploadStatuses(std::vector<int> statuses);
    // One detail of later successful logins ("serverName", "userName",
    // "tenantName", "serverLoginName", "databaseId"): the given text, or
    // left out of the reply with nullopt; "currentUser" can only be left out.
    void setLoginDetail(const std::string& key, std::optional<std::string> value);

    struct State;

private:
    static Reply login(State& state, const RecordedRequest& request);
    Handler loginHandler() const;
    static Reply status(State& state, const RecordedRequest& request);
    void addSessionRoutes();
    static std::string deviceKey(const State& state, const std::string& username,
                                 const std::string& uniqueDeviceIdentifier);

    LoopbackServer& server_;
    std::shared_ptr<State> state_;
};

} // namespace VelmorTest
