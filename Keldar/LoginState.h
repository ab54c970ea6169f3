#pragma once
// LoginState: the per-server record of login and activity times. Times are
// signed 64-bit milliseconds since the Unix epoch; keys begin with a capital
// letter. Every set is persisted at once: the property-set hook saves the
// whole record. A removal changes only the document; it reaches the file
// with the next save.
//
// Thread-safe as a JsonBackedModelObject: each accessor holds the record's
// lock (the save of a set runs under it too); a sequence of accessors is not
// atomic. The file and its location belong to the implementation (save).

#include "Keldar/JSON/JsonBackedModelObject.h"

#include <cstdint>
#include <string>

class LoginState : public JsonBackedModelObject {
public:
    using JsonBackedModelObject::JsonBackedModelObject;

    static inline const std::string BACKGROUNDED_TIME = "BackgroundedTime";
    static inline const std::string FOREGROUNDED_TIME = "ForegroundedTime";
    static inline const std::string LAST_CAME_ONLINE = "LastCameOnline";
    static inline const std::string LAST_ONLINE = "LastOnline";
    static inline const std::string LAST_FULL_SYNC_COMPLETED = "LastFullSyncCompleted";
    static inline const std::string WAS_LOGGED_IN_AT_LAST_BACKGROUND_OR_EXIT = "WasLoggedInAtLastBackgroundOrExit";

    // Writes the whole record to its file.
    virtual void save() = 0;

    // Gets read through the document's integer getter (absent or mistyped:
    // its default), removes answer whether the key was there.
    std::int64_t getBackgroundedTime() const;
    bool removeBackgroundedTime();

    bool hasForegroundedTime() const;
    bool removeForegroundedTime();
    void setForegroundedTime(std::int64_t millis);

    std::int64_t getLastCameOnline() const;
    bool hasLastCameOnline() const;
    bool removeLastCameOnline();
    void setLastCameOnline(std::int64_t millis);

    std::int64_t getLastOnline() const;
    bool hasLastOnline() const;
    bool removeLastOnline();

    bool hasLastFullSyncCompleted() const;
    bool removeLastFullSyncCompleted();

    void setWasLoggedInAtLastBackgroundOrExit(bool loggedIn);

    void propertySet(const std::string& key) override;
};

using LoginStatePtr = boost::shared_ptr<LoginState>;
