#pragma once
// FingerprintService: the biometric check and the protected item that holds
// the user's server credentials behind it. A read or a prompt reports its
// start on fingerprintReadStarted (dispatched before the call returns) and
// its end, exactly once and always with stoppedReading set, on
// fingerprintReadResult. Failures never come back as errors: they are the
// result of that event, or false.
//
// A FingerprintEvent may carry the user's password: never log one, nor its
// fields. Any thread may call.

#include "Halvik/Async/EventDispatcher.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace Halvik {

enum class FingerprintAvailability : std::int32_t {
    Available = 0,
    NoHardwareSupport = 1,
    NoEnrolledFingerprints = 2,
    GenericUnavailable = 3,
};

enum class FingerprintReadResult : std::int32_t {
    Authenticated = 0,
    WrongFinger = 1,
    // Never produced here; kept for the users of the values.
    BadlyPlacedFinger = 2,
    Cancelled = 3,
    SystemError = 4,
};

// Absent outside the ranges above.
std::optional<FingerprintAvailability> fingerprintAvailabilityFromRaw(std::int32_t raw);
std::optional<FingerprintReadResult> fingerprintReadResultFromRaw(std::int32_t raw);

class FingerprintEvent {
public:
    FingerprintReadResult result = FingerprintReadResult::SystemError;
    bool stoppedReading = false;
    std::optional<std::string> username;
    std::optional<std::string> password;
};

class FingerprintReadStartedEvent {
public:
    std::string displayMessage;
};

using FingerprintEventPtr = std::shared_ptr<FingerprintEvent>;
using FingerprintReadStartedEventPtr = std::shared_ptr<FingerprintReadStartedEvent>;
using FingerprintEventDispatcher = EventDispatcher<FingerprintEventPtr>;
using FingerprintReadStartedDispatcher = EventDispatcher<FingerprintReadStartedEventPtr>;

class FingerprintService {
public:
    virtual ~FingerprintService() = default;

    virtual std::shared_ptr<FingerprintReadStartedDispatcher> fingerprintReadStarted() const = 0;
    virtual std::shared_ptr<FingerprintEventDispatcher> fingerprintReadResult() const = 0;
    virtual FingerprintAvailability getFingerprintAvailability() = 0;
    // Whether a prompt was started.
    virtual bool authenticateFingerprint(const std::string& message) = 0;
    // Whether a read of the stored credentials was started.
    virtual bool authenticateFingerprintGetCredentials(const std::string& message) = 0;
    virtual bool authenticateFingerprintStoreCredentials(const std::string& message, const std::string& username,
                                                         const std::string& password) = 0;
    virtual bool hasStoredCredentials() = 0;
    // Whether an item was deleted.
    virtual bool deleteStoredCredentials() = 0;
    virtual void stopRequestingFingerprint() = 0;
    virtual std::string biometryTypeName() = 0;
};

} // namespace Halvik
