#pragma once
// LoginState: the per-server record of login and activity times, kept in
// "LoginState-{url hash}.json" in the configuration folder (encrypted with
// the device-configuration key), and the questions asked of them with the
// owning server configuration's policy: time in the background, whether it
// is over the policy's limit, and which login method to offer.
//
// Times are signed 64-bit milliseconds since the Unix epoch (UTC); an absent
// time reads as 0. Every set is persisted at once: the property-set hook
// saves the whole record. A removal changes only the document; it reaches
// the file with the next save. A failed write is logged and the value stays
// in memory. Without an owning configuration (never loaded, or the
// configuration is gone) save and the policy questions throw
// boost::bad_weak_ptr.
//
// Thread-safe as a JsonBackedModelObject: each accessor holds the record's
// lock, and the save of a set runs under it too, so a value and the file that
// holds it are written with no other change in between; a sequence of
// accessors is not atomic.

#include "Keldar/JSON/JsonBackedModelObject.h"
#include "Ostrum/Time.h"

#include <boost/filesystem/path.hpp>
#include <boost/shared_ptr.hpp>
#include <boost/weak_ptr.hpp>

#include <cstdint>
#include <optional>
#include <string>

class ServerConfig;

class LoginState : public JsonBackedModelObject {
public:
    using JsonBackedModelObject::JsonBackedModelObject;

    static inline const std::string BACKGROUNDED_TIME = "BackgroundedTime";
    static inline const std::string FOREGROUNDED_TIME = "ForegroundedTime";
    static inline const std::string LAST_CAME_ONLINE = "LastCameOnline";
    static inline const std::string LAST_ONLINE = "LastOnline";
    static inline const std::string LAST_FULL_SYNC_COMPLETED = "LastFullSyncCompleted";
    static inline const std::string WAS_LOGGED_IN_AT_LAST_BACKGROUND_OR_EXIT = "WasLoggedInAtLastBackgroundOrExit";

    enum BestLoginMethod : std::int32_t {
        Automatic = 0,
        Manual = 2,
        Fingerprint = 3,
    };

    // A record bound to the configuration, filled from its file when there
    // is one. Never saves; a file that does not read is logged and the
    // record stays empty.
    static boost::shared_ptr<LoginState> load(const boost::shared_ptr<ServerConfig>& serverConfig);
    // The configuration folder's "LoginState-{0}.json" for a URL hash.
    static boost::filesystem::path getPath(std::uint64_t urlHash);

    // Writes the whole record to its file.
    virtual void save();
    // The policy's background logout time; none only without a policy.
    virtual std::optional<std::int64_t> getBackgroundLogoutTimeMinutes();
    virtual bool isAllowAutomaticLogin();
    // The policy allows fingerprint login and cached credentials.
    virtual bool isAllowFingerprintLogin();

    std::int64_t getLastOnline() const;
    bool hasLastOnline() const;
    bool removeLastOnline();
    void setLastOnline(std::int64_t millis);
    void saveLastOnline(); // now
    // Now, in memory only: the record's next save writes it.
    void setLastOnlineToNowUnsaved();

    std::int64_t getLastCameOnline() const;
    bool hasLastCameOnline() const;
    bool removeLastCameOnline();
    void setLastCameOnline(std::int64_t millis);
    void setLastCameOnlineTimeToNow();

    std::int64_t getBackgroundedTime() const;
    bool hasBackgroundedTime() const;
    bool removeBackgroundedTime();
    void setBackgroundedTime(std::int64_t millis);
    void setBackgroundedTimeToNow();

    std::int64_t getForegroundedTime() const;
    bool hasForegroundedTime() const;
    bool removeForegroundedTime();
    void setForegroundedTime(std::int64_t millis);
    void setForegroundedTimeToNow();

    std::int64_t getLastFullSyncCompleted() const;
    bool hasLastFullSyncCompleted() const;
    bool removeLastFullSyncCompleted();
    void setLastFullSyncCompleted(std::int64_t millis);
    void setLastFullSyncCompletedTimeToNow();
    void setLastFullSyncCompletedTimeToMillisInPast(std::int64_t millis);

    bool isWasLoggedInAtLastBackgroundOrExit() const;
    void setWasLoggedInAtLastBackgroundOrExit(bool loggedIn);

    // "LastOnline" when above 0, else now.
    Time::UTCTimePoint getLastOnlineTimePoint() const;
    // Now minus "LastFullSyncCompleted"; none when that is below 1.
    std::optional<std::int64_t> getTimeSinceLastFullSyncCompleted() const;
    // "LastCameOnline" < "LastFullSyncCompleted".
    bool isSyncCompletedSinceLastCameOnline() const;
    // Foregrounded minus backgrounded time, when both are present, the
    // backgrounded time is above 0 and the foregrounded one not earlier.
    std::optional<std::int64_t> getTimeInBackground() const;
    // Both known and limit × 60000 < time in background.
    bool isTimeInBackgroundKnownAndOverPolicyLimit();
    // Either unknown, or limit × 60000 < time in background.
    bool isTimeInBackroundUnknownOrOverPolicyLimit();
    // Automatic when the user was logged in, the time in the background is
    // known and within the limit and the policy allows automatic login;
    // else Fingerprint when allowed; else Manual.
    BestLoginMethod getBestLoginMethod();

    void propertySet(const std::string& key) override;

private:
    boost::shared_ptr<ServerConfig> owner() const; // throws boost::bad_weak_ptr

    boost::weak_ptr<ServerConfig> serverConfig_;
    // Set under the record's lock while a set is not to be saved.
    bool holdingSave_ = false;
};

using LoginStatePtr = boost::shared_ptr<LoginState>;
