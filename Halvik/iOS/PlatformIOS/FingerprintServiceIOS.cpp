/*
 * Runs fingerprint prompts through a biometric context and reads stored credentials through a
 * protected store, reporting outcomes as events rather than return values. A request first
 * dispatches a started event; a later event then carries the result, from the context's callback
 * or from a background read. Error codes are mapped to results by two static functions. The two
 * dispatchers are the only members that change after construction, and a mutex guards them. The
 * service must be held by a shared_ptr, since a credentials read takes shared_from_this.
 */
#include "Halvik/iOS/PlatformIOS/FingerprintServiceIOS.h"

#include "Halvik/Async/WorkQueues.h"
#include "Halvik/Platform/BundleInfo.h"
#include "Halvik/Util/Log.h"
#include "Halvik/Util/ToBytes.h"
#include "Halvik/iOS/PlatformIOS/NoBiometrics.h"

#include <string.h>

namespace Halvik {

namespace {

// Values compared with the errorCode of a context's answer: availabilityFor tests the first two,
// readResultFor the other four.
constexpr std::int64_t biometryNotAvailable = -6;
constexpr std::int64_t biometryNotEnrolled = -7;
constexpr std::int64_t authenticationFailed = -1;
constexpr std::int64_t userCancel = -2;
constexpr std::int64_t userFallback = -3;
constexpr std::int64_t systemCancel = -4;

std::string serviceNameOf(const BundleInfo& bundle)
{
    // The result becomes APP_NAME, which is part of the key of the stored item. With a different
    // name an item stored earlier is no longer found.
    return bundle.string("CFBundleName").value_or("VELMOR");
}

// A missing member and one that is not text both give nullopt; the type is tested first because
// get would throw on another type.
std::optional<std::string> textMember(const JsonObject& object, const std::string& key)
{
    const auto found = object.find(key);
    if (found == object.end() || !found->second.is_string()) {
        return std::nullopt;
    }
    return found->second.get<std::string>();
}

// The parsed copy of the item may hold the password too.
void wipeStrings(JsonValue& value)
{
    if (value.is_string()) {
        auto& text = value.get_ref<std::string&>();
        // explicit_bzero is used because the compiler may drop a plain memset on memory that is
        // not read again. The text keeps its length and is overwritten in place.
        explicit_bzero(text.data(), text.size());
    } else if (value.is_structured()) {
        // Arrays and objects are walked recursively, so text nested deeper is overwritten as well.
        for (auto& member : value) {
            wipeStrings(member);
        }
    }
}

} // namespace

FingerprintServiceIOS::FingerprintServiceIOS(JsonServicePtr jsonService)
    : FingerprintServiceIOS(std::move(jsonService), BundleInfo::main(),
                            [] { return std::make_shared<NoBiometricContext>(); },
                            std::make_shared<NoProtectedCredentialsStore>())
{
}

// The bundle is only read during construction and need not outlive it. Both dispatchers exist from
// the start, so events can be dispatched before a setter has been called.
FingerprintServiceIOS::FingerprintServiceIOS(JsonServicePtr jsonService, const BundleInfo& bundle,
                                             ContextMaker makeContext, std::shared_ptr<ProtectedCredentialsStore> store)
    : APP_NAME(serviceNameOf(bundle))
    , jsonService(std::move(jsonService))
    , makeContext_(std::move(makeContext))
    , store_(std::move(store))
    , fingerprintReadStarted_(std::make_shared<FingerprintReadStartedDispatcher>())
    , fingerprintReadResult_(std::make_shared<FingerprintEventDispatcher>())
{
}

// An empty errorCode equals none of the constants and so ends as GenericUnavailable, as does an
// unknown code.
FingerprintAvailability FingerprintServiceIOS::availabilityFor(const std::optional<std::int64_t>& errorCode)
{
    if (errorCode == biometryNotAvailable) {
        return FingerprintAvailability::NoHardwareSupport;
    }
    if (errorCode == biometryNotEnrolled) {
        return FingerprintAvailability::NoEnrolledFingerprints;
    }
    return FingerprintAvailability::GenericUnavailable;
}

// Maps a failed prompt to a result. The user's cancel, the fallback choice and a cancel by the
// system all count as Cancelled; an empty or unknown code gives SystemError.
FingerprintReadResult FingerprintServiceIOS::readResultFor(const std::optional<std::int64_t>& errorCode)
{
    if (errorCode == authenticationFailed) {
        return FingerprintReadResult::WrongFinger;
    }
    if (errorCode == userCancel || errorCode == userFallback || errorCode == systemCancel) {
        return FingerprintReadResult::Cancelled;
    }
    return FingerprintReadResult::SystemError;
}

// Returns a copy of the pointer taken under the lock, so the caller's dispatcher stays alive even
// if another thread replaces it right afterwards. Dispatching then happens without the lock.
std::shared_ptr<FingerprintReadStartedDispatcher> FingerprintServiceIOS::fingerprintReadStarted() const
{
    std::lock_guard<std::mutex> lock(dispatchersMutex_);
    return fingerprintReadStarted_;
}

void FingerprintServiceIOS::setFingerprintReadStarted(std::shared_ptr<FingerprintReadStartedDispatcher> dispatcher)
{
    std::lock_guard<std::mutex> lock(dispatchersMutex_);
    fingerprintReadStarted_ = std::move(dispatcher);
}

std::shared_ptr<FingerprintEventDispatcher> FingerprintServiceIOS::fingerprintReadResult() const
{
    std::lock_guard<std::mutex> lock(dispatchersMutex_);
    return fingerprintReadResult_;
}

void FingerprintServiceIOS::setFingerprintReadResult(std::shared_ptr<FingerprintEventDispatcher> dispatcher)
{
    std::lock_guard<std::mutex> lock(dispatchersMutex_);
    fingerprintReadResult_ = std::move(dispatcher);
}

FingerprintAvailability FingerprintServiceIOS::getFingerprintAvailability()
{
    const auto context = makeContext_();
    if (!context->systemOffersBiometrics()) {
        return FingerprintAvailability::GenericUnavailable;
    }
    const auto answer = context->canEvaluateBiometrics();
    return answer.ok ? FingerprintAvailability::Available : availabilityFor(answer.errorCode);
}

// True means only that a prompt was started; whether the finger matched arrives later as an event.
// When the system offers no biometrics, false is returned and no event is dispatched.
bool FingerprintServiceIOS::authenticateFingerprint(const std::string& message)
{
    const auto context = makeContext_();
    if (!context->systemOffersBiometrics()) {
        return false;
    }
    dispatchStarted(message);
    // Fetched before the prompt, so the answer goes to the dispatcher in place when the request
    // began, even if it is replaced meanwhile. The callback captures this pointer and not the
    // service, which may therefore be gone when the answer comes.
    auto results = fingerprintReadResult();
    // The context is kept until its prompt has answered.
    context->evaluateBiometrics(message, [results, context](const BiometricContext::Answer& answer) {
        auto event = std::make_shared<FingerprintEvent>();
        event->result = answer.ok ? FingerprintReadResult::Authenticated : readResultFor(answer.errorCode);
        event->stoppedReading = true;
        results->dispatch(event);
    });
    return true;
}

// True means that the read was queued. Biometrics are not checked first: the store's status
// decides, and readCredentials turns it into an event.
bool FingerprintServiceIOS::authenticateFingerprintGetCredentials(const std::string& message)
{
    dispatchStarted(message);
    WorkQueues::Background()->perform([self = shared_from_this(), message] { self->readCredentials(message); });
    return true;
}

bool FingerprintServiceIOS::authenticateFingerprintStoreCredentials(const std::string&, const std::string&,
                                                                    const std::string&)
{
    return false;
}

// Only the status interactionNotAllowed counts as stored; any other, success included, answers
// false.
bool FingerprintServiceIOS::hasStoredCredentials()
{
    return store_->probe(APP_NAME, KEY_NAME) == ProtectedCredentialsStore::interactionNotAllowed;
}

bool FingerprintServiceIOS::deleteStoredCredentials()
{
    const std::int32_t status = store_->remove(APP_NAME, KEY_NAME);
    if (status == ProtectedCredentialsStore::success) {
        return true;
    }
    // Having nothing to delete is an ordinary case and is not logged, but it still returns false.
    if (status != ProtectedCredentialsStore::itemNotFound) {
        Log::warning("Unexpected error deleting fingerprint stored credentials keychain item: " + std::to_string(status),
                     nullptr, "deleteStoredCredentials()", __FILE__, __LINE__);
    }
    return false;
}

void FingerprintServiceIOS::stopRequestingFingerprint() {}

std::string FingerprintServiceIOS::biometryTypeName()
{
    const auto context = makeContext_();
    // The order matters: the type is asked for only after the system is known to report one and
    // the evaluation check has succeeded. Any type other than TouchID gives "None".
    if (context->systemReportsBiometryType() && context->canEvaluateBiometrics().ok
        && context->biometryType() == BiometryType::TouchID) {
        return "Touch ID";
    }
    return "None";
}

void FingerprintServiceIOS::dispatchStarted(const std::string& message) const
{
    auto event = std::make_shared<FingerprintReadStartedEvent>();
    event->displayMessage = message;
    fingerprintReadStarted()->dispatch(event);
}

// Runs on a background thread, because copyMatching may wait for the user. A status not handled
// below leaves the result as the new event had it, and one event is dispatched at the end of each
// of these paths.
void FingerprintServiceIOS::readCredentials(const std::string& message)
{
    ProtectedCredentialsStore::Copy copy = store_->copyMatching(APP_NAME, KEY_NAME, message);
    auto event = std::make_shared<FingerprintEvent>();
    event->stoppedReading = true;
    if (copy.status == ProtectedCredentialsStore::authFailed) {
        event->result = FingerprintReadResult::WrongFinger;
    } else if (copy.status == ProtectedCredentialsStore::userCanceled) {
        event->result = FingerprintReadResult::Cancelled;
    } else if (copy.status == ProtectedCredentialsStore::success) {
        std::optional<JsonObject> object;
        if (copy.data) {
            object = jsonService->parse(*toBytes(*copy.data));
        }
        if (object) {
            // A parsed object is enough for Authenticated; a missing or non-text member simply
            // leaves username or password empty.
            event->result = FingerprintReadResult::Authenticated;
            event->username = textMember(*object, FIELD_USERNAME);
            event->password = textMember(*object, FIELD_PASSWORD);
            // Done after both values have been copied into the event, since this overwrites the
            // strings they were read from.
            for (auto& member : *object) {
                wipeStrings(member.second);
            }
        } else {
            // The log gets only the size of the data, never its content.
            const std::string count = copy.data ? std::to_string(copy.data->size()) : "nil";
            Log::warning("Clearing unparseable fingerprint credentials blob (count " + count + ")", nullptr,
                         "authenticateFingerprintGetCredentials(message:)", __FILE__, __LINE__);
            // Data that cannot be parsed would fail again on later reads, so the item is removed.
            deleteStoredCredentials();
        }
    }
    // The raw bytes are overwritten whatever the outcome, and before listeners are told.
    if (copy.data) {
        explicit_bzero(copy.data->data(), copy.data->size());
    }
    fingerprintReadResult()->dispatch(event);
}

} // namespace Halvik
