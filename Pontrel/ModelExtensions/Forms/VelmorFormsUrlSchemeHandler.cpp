/*
 * Turns an opened forms link into navigation, or into an alert or a log line when it cannot be
 * followed. An event reaches handleOpenedUrl, which drops foreign URLs and rewrites web links to
 * the forms scheme; handleUrl then picks a handler by the URL's host part. The link's parts are
 * checked at once, while library and node lookups wait in a task given to onceLoggedIn. Such a
 * task holds the handler weakly, so one still waiting when the handler goes does nothing.
 */
#include "Pontrel/ModelExtensions/Forms/VelmorFormsUrlSchemeHandler.h"

#include "Pontrel/Managers/AlertManager.h"
#include "Pontrel/ModelExtensions/Forms/FormInstance.h"
#include "Pontrel/ModelExtensions/Forms/FormInstanceManager.h"
#include "Pontrel/ModelExtensions/Forms/NavigateToFormInstanceEvent.h"
#include "Pontrel/application/ApplicationServices.h"
#include "Pontrel/application/BridgeEventBus.h"
#include "Pontrel/application/Managers.h"
#include "Pontrel/generated/Wrappers/Datastore.h"
#include "Pontrel/generated/Wrappers/Editing.h"
#include "Pontrel/generated/Wrappers/Events_app.h"
#include "Pontrel/generated/Wrappers/Nodes.h"
#include "Pontrel/generated/Wrappers/Sessions.h"
#include "Pontrel/generated/Wrappers/Useractions.h"
#include "Pontrel/helpers/PontrelError.h"

#include "Halvik/Platform/BundleInfo.h"
#include "Halvik/Platform/PlatformServices.h"
#include "Halvik/Util/Log.h"
#include "Halvik/Util/URLExtensions.h"
#include "Halvik/Util/UUIDExtensions.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <optional>

namespace Pontrel {

namespace {

constexpr const char* InvalidLink = "Invalid Link";
constexpr const char* ProductMarker = "velmorforms";
constexpr double LoginDelaySeconds = 1.0;

// Takes the text only when all of it is one number: "12" gives 12, while "12a" stops at the "a"
// and gives none. Text with a leading space or plus sign, or a number too large for 64 bits, also
// gives none.
std::optional<std::int64_t> wholeNumber(const std::optional<std::string>& text)
{
    if (!text || text->empty()) {
        return std::nullopt;
    }
    std::int64_t value = 0;
    const char* end = text->data() + text->size();
    const auto [stop, error] = std::from_chars(text->data(), end, value);
    if (error != std::errc() || stop != end) {
        return std::nullopt;
    }
    return value;
}

// A missing component is none, which equals no text, so callers can compare the result with a
// literal without checking the path's length first.
std::optional<std::string> componentAt(const std::vector<std::string>& path, std::size_t index)
{
    return index < path.size() ? std::optional<std::string>(path[index]) : std::nullopt;
}

// Every occurrence, as a plain text replacement.
std::string replacingEvery(std::string text, const std::string& from, const std::string& to)
{
    // The search goes on behind the inserted text, so a replacement that contains the searched
    // text is not replaced again. The searched text must not be empty, or the loop would find a
    // match at every step and not end.
    for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
        text.replace(at, from.size(), to);
    }
    return text;
}

// Null and a thrown PontrelError both mean that the text is no server address; other exceptions
// pass through.
bool isServerAddress(const std::string& host)
{
    try {
        return ServerAddress::make("https://" + host) != nullptr;
    } catch (const PontrelError&) {
        return false;
    }
}

} // namespace

std::shared_ptr<VelmorFormsUrlSchemeHandler> VelmorFormsUrlSchemeHandler::make(ApplicationServices& app,
                                                                               HostCheck hostCheck)
{
    if (!hostCheck) {
        hostCheck = [](const std::string& host) { return LinkDocumentManager::validateUniversalLinkHost(host); };
    }
    std::shared_ptr<VelmorFormsUrlSchemeHandler> handler(new VelmorFormsUrlSchemeHandler(app, std::move(hostCheck)));
    // The handler owns the subscription, so a strong pointer in the callback would let the handler
    // keep itself alive.
    const std::weak_ptr<VelmorFormsUrlSchemeHandler> weak = handler;
    handler->subscriptions_.subscribe(app.eventBus->openUrlIntoApp(), [weak](const std::shared_ptr<OpenUrlIntoApp>& event) {
        if (auto self = weak.lock(); self && event) {
            self->handleOpenedUrl(event->getUrl());
        }
    });
    return handler;
}

VelmorFormsUrlSchemeHandler::VelmorFormsUrlSchemeHandler(ApplicationServices& app, HostCheck hostCheck)
    : HoldsApplicationServices(app), hostCheck_(std::move(hostCheck))
{
}

std::string VelmorFormsUrlSchemeHandler::formsWebLinkPrefix() const
{
    const auto& services = app.platformServices;
    if (!services || !services->filesystem() || !services->jsonService()) {
        return "";
    }
    const Halvik::BundleInfo settings(*services->filesystem(), *services->jsonService());
    const auto host = settings.string(WebLinkHostSetting);
    // The closing slash ends the host, so a link whose host merely begins with the configured one
    // does not match the prefix.
    return host && !host->empty() ? "https://" + *host + "/" : "";
}

void VelmorFormsUrlSchemeHandler::handleOpenedUrl(const std::string& url)
{
    if (url.rfind(VelmorFormsScheme, 0) == 0) {
        handleUrl(url);
        return;
    }
    const std::string prefix = formsWebLinkPrefix();
    if (!prefix.empty() && url.rfind(prefix, 0) == 0) {
        handleUrl(replacingEvery(url, prefix, std::string(VelmorFormsScheme) + "weburl/"));
    }
}

void VelmorFormsUrlSchemeHandler::handleUrl(const std::string& url)
{
    const auto parsed = Halvik::URLExtensions::parseAbsoluteURL(url);
    if (!parsed) {
        Halvik::Log::warning("Could not parse url: " + url + ", ignoring");
        return;
    }
    // The word after the scheme is parsed as the URL's host and serves as the verb, so the path
    // starts behind it.
    const std::string verb = parsed->host.value_or("");
    const auto path = Halvik::URLExtensions::pathComponentsWithSlashesTrimmed(url);
    if (verb == "weburl") {
        handleWebLink(url, path);
    } else if (verb == "uuid") {
        handleUuidLink(path);
    } else {
        handleUnknownVerbLink(url, path);
    }
}

// Reads the path by position: server host, product marker, library id, then optionally "instance"
// with a node id or "new". For "srv/velmorforms/12/instance/34" that is library 12 and node 34;
// "srv/velmorforms/12" alone shows the library.
void VelmorFormsUrlSchemeHandler::handleWebLink(const std::string& url, const std::vector<std::string>& path)
{
    const auto host = componentAt(path, 0);
    if (!host || !isServerAddress(*host)) {
        alert(InvalidLink, "Could not open invalid link: " + url);
        return;
    }
    // No alert here: the core's check has already told the user, who would otherwise see two
    // messages.
    if (!hostCheck_(*host)) {
        return;
    }
    const auto product = componentAt(path, 1);
    // A link that ends after the server host, or after the product marker, is dropped without an
    // alert.
    if (!product) {
        return;
    }
    // Holds url by reference, so it may run only during this call and must not be captured by a
    // task that waits for the login.
    const auto cannotOpen = [this, &url] {
        alert(UnableToOpenLink, "Could not open the link: " + url);
        Halvik::Log::warning("Unable to handle the url: " + url);
    };
    if (*product != ProductMarker) {
        cannotOpen();
        return;
    }
    const auto libraryText = componentAt(path, 2);
    if (!libraryText) {
        return;
    }
    const auto libraryId = wholeNumber(libraryText);
    if (!libraryId) {
        alert(InvalidLink, "The link does not refer to a valid form.");
        return;
    }
    const std::int64_t library = *libraryId;
    // Anything but "instance" in this place, including nothing at all, opens the library itself.
    if (componentAt(path, 3) != "instance") {
        onceLoggedIn([library](VelmorFormsUrlSchemeHandler& self) {
            if (self.validateLibraryExists(library)) {
                self.app.managers->formInstanceManager->navigateToFormLibrary(library);
            }
        });
        return;
    }
    const auto instanceText = componentAt(path, 4);
    if (const auto channelNodeId = wholeNumber(instanceText)) {
        // The instance is made before the login wait and shared with the task; whether its node
        // exists is asked only once logged in.
        const auto instance = app.managers->formInstanceManager->makeFormInstance(*channelNodeId, library);
        if (!instance) {
            cannotOpen();
            return;
        }
        onceLoggedIn([library, instance](VelmorFormsUrlSchemeHandler& self) {
            if (!self.validateLibraryExists(library)) {
                return;
            }
            if (!instance->node()) {
                self.alert(UnableToOpenLink,
                           "Couldn't find the form that link refers to. It may not have downloaded from the server yet.");
                return;
            }
            // The true asks the user interface to open the library before it shows the instance.
            self.app.eventBus->navigateToFormInstance->dispatch(std::make_shared<NavigateToFormInstanceEvent>(instance, true));
        });
        return;
    }
    if (instanceText == "new") {
        onceLoggedIn([library](VelmorFormsUrlSchemeHandler& self) {
            if (self.validateLibraryExists(library)) {
                self.app.managers->formInstanceManager->makeNewFormInstanceAndNavigateToIt(library);
            }
        });
        return;
    }
    // Reached when "instance" is followed by nothing, or by text that is neither a 64-bit whole
    // number nor "new".
    cannotOpen();
}

void VelmorFormsUrlSchemeHandler::handleUuidLink(const std::vector<std::string>& path)
{
    const auto uuid = componentAt(path, 0);
    if (!uuid) {
        return;
    }
    // The core's search keeps the text's case.
    if (const auto action = SearchLinkAction::make("metadata.uuid:\"" + *uuid + "\"", 0)) {
        action->executeWhenLoggedIn();
    }
}

// The verb itself is ignored: a path of exactly one component that reads as a UUID is followed
// like a uuid link. The upper-case text is passed on, since the search keeps the case it is given.
void VelmorFormsUrlSchemeHandler::handleUnknownVerbLink(const std::string& url, const std::vector<std::string>& path)
{
    if (path.size() == 1) {
        std::string upper = path[0];
        // The parameter is an unsigned char because toupper is undefined for negative values,
        // which a plain char may hold.
        std::transform(upper.begin(), upper.end(), upper.begin(),
                       [](unsigned char c) { return char(std::toupper(c)); });
        if (Halvik::UUIDExtensions::fromString(upper)) {
            handleUuidLink({upper});
            return;
        }
    }
    Halvik::Log::warning("Unable to handle url: " + url + ", ignoring");
}

// A missing data store, factory, identity or node all give the same alert and false, so callers
// simply stop. It is called from the tasks that run after the login.
bool VelmorFormsUrlSchemeHandler::validateLibraryExists(std::int64_t libraryId)
{
    const auto identity = NodeID::makeFormLibraryNodeID(libraryId);
    const auto store = app.getDataStore();
    const auto factory = store ? store->getNodeFactory() : nullptr;
    if (identity && factory && factory->getNode(identity)) {
        return true;
    }
    alert(UnableToOpenLink, "Could not open the form library. It may be downloading, or has not been shared with you.");
    return false;
}

void VelmorFormsUrlSchemeHandler::alert(const std::string& title, const std::string& message)
{
    if (app.managers && app.managers->alertManager) {
        // Nobody waits for the alert's outcome, so its failure is marked as ignored.
        app.managers->alertManager->showStandardAlert(title, message)->ignoreUnhandledFailures();
    }
}

// The task receives the handler as an argument, so it should not capture "this", which would get
// round the weak pointer. Whatever else it needs must be captured by value, because the caller has
// returned by the time it runs.
void VelmorFormsUrlSchemeHandler::onceLoggedIn(std::function<void(VelmorFormsUrlSchemeHandler&)> task)
{
    const std::weak_ptr<VelmorFormsUrlSchemeHandler> weak = weak_from_this();
    app.performWhenLoggedIn(LoginDelaySeconds, [weak, task = std::move(task)] {
        if (auto self = weak.lock()) {
            task(*self);
        }
    });
}

} // namespace Pontrel
