/*
 * Stores, reads and deletes named secrets through libsecret's blocking calls. The public methods
 * take the object's mutex, and the Locked variants do the lookup and the deletion, checking the
 * arguments first and availability second before they touch the service. Storing runs a lookup
 * beforehand and so inherits its availability and lock checks. Every operation resets the caller's
 * error at the start, which lets a missing item (no value, error reset) be told from a failure (no
 * value, error filled in).
 */
#include "Halvik/iOS/PlatformIOS/SecretServiceKeychain.h"

#include "Halvik/Util/Log.h"

#include <boost/filesystem/operations.hpp>
#include <libsecret/secret.h>

#include <cstdlib>

namespace Halvik {
namespace {

constexpr const char* kSecretServiceName = "org.freedesktop.secrets";
// Bounds only the name query below; the libsecret calls take no timeout from here.
constexpr gint kBusTimeoutMillis = 5000;

// Built once and kept for the life of the process, so its address can be handed to each libsecret
// call. The value-initialisation matters: the null name after the two filled entries marks the end
// of the attribute list.
const SecretSchema& schema()
{
    static const SecretSchema value = [] {
        SecretSchema made{};
        made.name = "com.velmordocs.Credentials";
        made.flags = SECRET_SCHEMA_NONE;
        made.attributes[0] = {"service", SECRET_SCHEMA_ATTRIBUTE_STRING};
        made.attributes[1] = {"account", SECRET_SCHEMA_ATTRIBUTE_STRING};
        return made;
    }();
    return value;
}

// Callers may pass a null error when they do not care about the reason.
void fail(KeychainAccess::Error* error, int code, std::string message)
{
    if (error) {
        error->code = code;
        error->message = std::move(message);
    }
}

// Takes the GError over.
void fail(KeychainAccess::Error* error, GError* cause)
{
    // Errors other than a locked or missing object are reported as internal. The message is copied
    // into the caller's error before the GError is freed, so the cause must not be used after this
    // call.
    int code = KeychainAccess::InternalComponent;
    if (g_error_matches(cause, SECRET_ERROR, SECRET_ERROR_IS_LOCKED)) {
        code = KeychainAccess::InteractionNotAllowed;
    } else if (g_error_matches(cause, SECRET_ERROR, SECRET_ERROR_NO_SUCH_OBJECT)) {
        code = KeychainAccess::ItemNotFound;
    }
    fail(error, code, cause->message ? cause->message : "");
    g_error_free(cause);
}

void clear(KeychainAccess::Error* error)
{
    if (error) {
        *error = KeychainAccess::Error();
    }
}

bool hasArgument(const std::string& keyName, const std::string& serviceName, KeychainAccess::Error* error)
{
    if (keyName.empty() || serviceName.empty()) {
        fail(error, KeychainAccess::MissingArgument, "Missing key name or service name");
        return false;
    }
    return true;
}

// A variable set to the empty string counts as unset.
bool isSet(const char* variable)
{
    const char* value = std::getenv(variable);
    return value && *value;
}

// Empty when the Secret Service answers on the session bus; otherwise why not.
std::string whyUnavailable()
{
    // Without an address GIO would look for the runtime folder's bus socket
    // and then try to launch a bus: only the first is wanted.
    if (!isSet("DBUS_SESSION_BUS_ADDRESS")) {
        const char* runtime = std::getenv("XDG_RUNTIME_DIR");
        // With an error code passed in, exists() reports a failed check as false instead of
        // throwing, so an unreadable runtime folder also ends as "no session bus".
        boost::system::error_code ignored;
        if (!runtime || !*runtime || !boost::filesystem::exists(boost::filesystem::path(runtime) / "bus", ignored)) {
            return "no session bus";
        }
    }
    GError* cause = nullptr;
    GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &cause);
    if (!bus) {
        std::string reason = std::string("no session bus: ") + (cause ? cause->message : "");
        if (cause) {
            g_error_free(cause);
        }
        return reason;
    }
    // Asks the bus daemon itself whether the name has an owner. Calling the Secret Service
    // directly could make the bus start it; this query does not. The floating variant made for the
    // arguments is consumed by the call and needs no unref.
    GVariant* reply = g_dbus_connection_call_sync(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                                  "org.freedesktop.DBus", "NameHasOwner",
                                                  g_variant_new("(s)", kSecretServiceName), G_VARIANT_TYPE("(b)"),
                                                  G_DBUS_CALL_FLAGS_NONE, kBusTimeoutMillis, nullptr, &cause);
    // Gives back only this function's reference; the session connection is shared within the
    // process.
    g_object_unref(bus);
    if (!reply) {
        std::string reason = std::string("the session bus did not answer: ") + (cause ? cause->message : "");
        if (cause) {
            g_error_free(cause);
        }
        return reason;
    }
    gboolean owned = FALSE;
    g_variant_get(reply, "(b)", &owned);
    g_variant_unref(reply);
    // An empty string means available, so every failure path has to return some text.
    return owned ? std::string() : std::string("nobody owns ") + kSecretServiceName;
}

// A function-local static is built on first use, so the default reporter exists even if this is
// reached during another file's static initialisation.
SecretServiceKeychain::UnavailableReporter& unavailableReporter()
{
    static SecretServiceKeychain::UnavailableReporter reporter
        = [](const std::string& reason) { Log::warning("No Secret Service (" + reason + ")"); };
    return reporter;
}

} // namespace

// Call this before the first keychain operation: the reporter runs only during the single
// detection, and the assignment here takes no lock. An empty function silences the warning.
void SecretServiceKeychain::setUnavailableReporter(UnavailableReporter reporter)
{
    unavailableReporter() = std::move(reporter);
}

bool SecretServiceKeychain::isAvailable()
{
    // The static's initialiser runs once even when several threads arrive together; the others
    // wait for its answer. The reporter is called inside it, so it must not call isAvailable() or
    // any keychain operation that does. A service that starts later is not noticed until the
    // process restarts.
    static const bool available = [] {
        const std::string reason = whyUnavailable();
        if (!reason.empty() && unavailableReporter()) {
            unavailableReporter()(reason);
        }
        return reason.empty();
    }();
    return available;
}

std::optional<std::string> SecretServiceKeychain::getKey(const std::string& keyName, const std::string& serviceName,
                                                         Error* error)
{
    std::lock_guard<std::mutex> lock(mutex_);
    return getKeyLocked(keyName, serviceName, error);
}

// The caller must hold mutex_. It is not recursive, so storeKey calls this variant rather than
// getKey, which would lock it a second time.
std::optional<std::string> SecretServiceKeychain::getKeyLocked(const std::string& keyName,
                                                               const std::string& serviceName, Error* error)
{
    clear(error);
    if (!hasArgument(keyName, serviceName, error)) {
        return std::nullopt;
    }
    if (!isAvailable()) {
        fail(error, NotAvailable, "No Secret Service");
        return std::nullopt;
    }
    // Find the item first (locked ones included, nothing unlocked), then
    // read its secret: a locked item is an error, a missing one is not.
    GError* cause = nullptr;
    GList* items = secret_password_search_sync(&schema(), SECRET_SEARCH_ALL, nullptr, &cause, "service",
                                               serviceName.c_str(), "account", keyName.c_str(), nullptr);
    // Test the error, not the list: a null list alone means that nothing matched. Freeing a null
    // list is harmless.
    if (cause) {
        g_list_free_full(items, g_object_unref);
        fail(error, cause);
        return std::nullopt;
    }
    // No match is a normal answer: nothing is returned and the error stays reset.
    if (!items) {
        return std::nullopt;
    }
    // Only the first match is read. The value is a separate reference, so the list can be freed
    // before the value is used.
    SecretValue* value
        = secret_retrievable_retrieve_secret_sync(SECRET_RETRIEVABLE(items->data), nullptr, &cause);
    g_list_free_full(items, g_object_unref);
    if (cause) {
        if (value) {
            secret_value_unref(value);
        }
        fail(error, cause);
        return std::nullopt;
    }
    if (!value) {
        fail(error, DataUnreadable, "The item has no readable data");
        return std::nullopt;
    }
    gsize length = 0;
    const gchar* bytes = secret_value_get(value, &length);
    // Built from pointer and length, so a secret with zero bytes inside is kept whole; an empty
    // secret gives an empty string, not a missing value.
    std::optional<std::string> data(std::in_place, bytes, length);
    secret_value_unref(value);
    return data;
}

bool SecretServiceKeychain::storeKey(const std::string& data, const std::string& keyName,
                                     const std::string& serviceName, Error* error)
{
    std::lock_guard<std::mutex> lock(mutex_);
    clear(error);
    if (!hasArgument(keyName, serviceName, error)) {
        return false;
    }
    // The lookup's value is dropped; only its error matters. For example, an existing locked item
    // gives InteractionNotAllowed and the store stops below, while a missing item leaves Success
    // and the store goes on.
    Error lookup;
    getKeyLocked(keyName, serviceName, &lookup);
    if (lookup.code == DataUnreadable) {
        // An item whose data cannot be read is replaced from scratch.
        lookup = Error();
        // A successful delete leaves the lookup error reset, so the check below lets the store
        // continue; a failed one replaces it with its own reason.
        deleteKeyLocked(keyName, serviceName, &lookup);
    }
    if (lookup.code != Success) {
        fail(error, lookup.code, lookup.message);
        return false;
    }
    // The length is passed explicitly, since the data may hold zero bytes.
    SecretValue* value = secret_value_new(data.data(), static_cast<gssize>(data.size()), "text/plain");
    GError* cause = nullptr;
    const gboolean stored
        = secret_password_store_binary_sync(&schema(), SECRET_COLLECTION_DEFAULT, serviceName.c_str(), value,
                                            nullptr, &cause, "service", serviceName.c_str(), "account",
                                            keyName.c_str(), nullptr);
    secret_value_unref(value);
    if (cause) {
        fail(error, cause);
        return false;
    }
    if (!stored) {
        fail(error, InternalComponent, "The Secret Service did not store the item");
    }
    return stored;
}

bool SecretServiceKeychain::deleteKey(const std::string& keyName, const std::string& serviceName, Error* error)
{
    std::lock_guard<std::mutex> lock(mutex_);
    return deleteKeyLocked(keyName, serviceName, error);
}

// The caller must hold mutex_. Deleting an item that does not exist returns false with the error
// still reset, so false alone does not mean failure.
bool SecretServiceKeychain::deleteKeyLocked(const std::string& keyName, const std::string& serviceName,
                                            Error* error)
{
    clear(error);
    if (!hasArgument(keyName, serviceName, error)) {
        return false;
    }
    if (!isAvailable()) {
        fail(error, NotAvailable, "No Secret Service");
        return false;
    }
    GError* cause = nullptr;
    const gboolean deleted = secret_password_clear_sync(&schema(), nullptr, &cause, "service", serviceName.c_str(),
                                                        "account", keyName.c_str(), nullptr);
    if (cause) {
        fail(error, cause);
        return false;
    }
    return deleted;
}

} // namespace Halvik
