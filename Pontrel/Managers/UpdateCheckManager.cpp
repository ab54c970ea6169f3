/*
 * Looks for a newer version of the program and offers its download link. checkForUpdate() reads
 * the address on the main thread and hands it to fetchUpdateDocument() in the background; the
 * reply's text goes to compareVersions(), and only a newer version reaches promptForDownload()
 * back on the main queue. Each step gets copies of the address, document and opener instead of the
 * manager, so a check that has started does not need the manager to stay alive. The first step
 * whose condition is not met ends the check without telling the user.
 */
#include "Pontrel/Managers/UpdateCheckManager.h"

#include "Pontrel/Managers/AlertManagerOSX.h"
#include "Pontrel/Managers/WorkspaceOpener.h"
#include "Pontrel/application/ApplicationServices.h"
#include "Pontrel/generated/Wrappers/Config.h"
#include "Pontrel/generated/Wrappers/Support.h"

#include "Halvik/Async/Delay.h"
#include "Halvik/Async/WorkQueues.h"
#include "Halvik/Platform/BundleInfo.h"
#include "Halvik/Platform/Http/Http.h"
#include "Halvik/Platform/Http/HttpResponse.h"
#include "Halvik/Platform/PlatformServices.h"
#include "Halvik/Util/BaseError.h"
#include "Halvik/Util/Log.h"

#include <algorithm>
#include <cctype>

namespace Pontrel {

namespace {

// The default scheduler. The token it returns is kept in updateTimer, where its presence also
// marks the follow-up as already arranged.
class MainLoopUpdateCheckScheduler : public UpdateCheckScheduler {
public:
    std::shared_ptr<Halvik::DelayToken> schedule(double seconds, std::function<void()> task) override
    {
        return Halvik::runAfterDelay(seconds, std::move(task));
    }
};

// The member's text, or nothing when it is missing or not a text.
std::optional<std::string> updateDocumentText(const Halvik::JsonObject& document, const std::string& key)
{
    const auto found = document.find(key);
    // The type is tested before the value is read, so a "version" sent as the number 5 counts as
    // missing, just like an absent one.
    if (found == document.end() || !found->second.is_string()) {
        return std::nullopt;
    }
    return found->second.get<std::string>();
}

// "dmg" when it is an https address, else "html" when it is one.
std::optional<std::string> downloadLink(const Halvik::JsonObject& document)
{
    // The order of the keys is the preference. A "dmg" with a plain http address is passed over
    // and an https "html" is returned instead.
    for (const char* key : {"dmg", "html"}) {
        const auto link = updateDocumentText(document, key);
        if (link && UpdateCheckManager::isHttpsURL(*link)) {
            return link;
        }
    }
    return std::nullopt;
}

// Must run on the main queue, as compareVersions() arranges. It returns once the alert is shown;
// the answer comes later, so the handler holds its own copies of the document and the opener.
void promptForDownload(const std::string& version, const std::string& productName, const Halvik::JsonObject& document,
                       const std::shared_ptr<WorkspaceOpener>& opener)
{
    AlertManager::instance()
        ->showStandardAlert("New Version", UpdateCheckManager::promptMessage(version, productName),
                            DialogStyle::Information, DialogButtons::OKCancel)
        ->then([document, opener](const AlertResult& result) {
            // Button index 0 is taken as the user's consent; any other result ends here and
            // nothing is opened.
            if (result.buttonIndex != 0) {
                return;
            }
            // The links come from the server's document, so they pass isHttpsURL() here, directly
            // before one is handed to the desktop.
            if (const auto link = downloadLink(document)) {
                // Whether the desktop managed to open it is not looked at.
                opener->openURL(*link)->failed([](const Halvik::ErrorValue&) {});
            }
        });
}

// On the Background queue, with the fetched document's text.
void compareVersions(const std::string& text, const std::shared_ptr<WorkspaceOpener>& opener)
{
    const auto services = getApp();
    const auto json = services->platformServices ? services->platformServices->jsonService() : nullptr;
    if (!json) {
        return;
    }
    const auto document = json->parse(text);
    // Text that does not parse and an object without members end the check in the same way,
    // without a prompt.
    if (!document || document->empty()) {
        return;
    }
    const auto version = updateDocumentText(*document, "version");
    if (!version) {
        return;
    }
    const auto offered = VersionNumber::read(*version);
    const auto device = services->getDeviceInfo();
    const auto running = device ? device->getApplicationVersionNumber() : nullptr;
    const std::string productName = device ? device->getProductName() : std::string();
    // A prompt needs both versions readable, a product name for its sentence, and a running
    // version that is less than the offered one. Running 2.4 with 2.5 offered goes on; running 2.5
    // with 2.4 offered stops.
    if (!offered || !running || productName.empty() || !running->isLessThan(offered)) {
        return;
    }
    // Everything is captured by value because these locals are gone when the main queue gets to
    // the task. The whole document travels along since its links are read only after the user has
    // answered.
    Halvik::runOnMain([version = *version, productName, document = *document, opener] {
        promptForDownload(version, productName, document, opener);
    });
}

void fetchUpdateDocument(const std::string& address, const std::shared_ptr<WorkspaceOpener>& opener)
{
    // The address comes from the settings and is held to the same rule as the links. The check
    // stands before the request is made, so an address it refuses causes no network traffic.
    if (!UpdateCheckManager::isHttpsURL(address)) {
        Halvik::Log::warning("The update check address is not an https address; nothing was fetched.");
        return;
    }
    const auto services = getApp();
    const auto http = services->platformServices ? services->platformServices->http() : nullptr;
    if (!http) {
        return;
    }
    http->start(http->makeRequest(Halvik::HttpMethod::GET, address))
        ->then(Halvik::WorkQueues::Background(),
               [opener](const Halvik::HttpResponsePtr& response) {
                   // A missing response or missing content becomes empty text, so
                   // compareVersions() has a string to work on in every case.
                   compareVersions(response ? response->ContentAsString().value_or("") : std::string(), opener);
               })
        ->failed([](const Halvik::ErrorValue& error) {
            Halvik::Log::error("An error occurred while checking for available app update: "
                               + Halvik::errorDescription(error));
        });
}

} // namespace

UpdateCheckManager::UpdateCheckManager()
    : scheduler_(std::make_shared<MainLoopUpdateCheckScheduler>()), opener_(WorkspaceOpener::make())
{
}

UpdateCheckManager::~UpdateCheckManager() = default;

void UpdateCheckManager::checkForUpdate()
{
    // The setting is read anew at each check, including the follow-up. Returning here, before the
    // timer is made, is what keeps a program without an address from scheduling anything.
    const auto address = checkAddress();
    if (!address || address->empty()) {
        return;
    }
    // The timer is made before the fetch starts, so the follow-up does not depend on how this
    // fetch ends. When it fires it comes through here again, finds updateTimer set and schedules
    // no third check.
    if (!updateTimer) {
        // The task holds the manager weakly, as a strong pointer could keep it alive for the whole
        // day of waiting. weak_from_this() needs a manager owned by a shared_ptr; for one that is
        // not, the pointer is empty and the follow-up does nothing.
        updateTimer = scheduler_->schedule(WAIT_FOR_SUBSEQUENT_UPDATE_CHECK,
                                           [weak = weak_from_this()] {
                                               if (const auto self = weak.lock()) {
                                                   self->checkForUpdate();
                                               }
                                           });
    }
    // opener_ is copied here, on the calling thread, so the background work never reads the member
    // while a setter may change it.
    Halvik::runInBackground([address = *address, opener = opener_] { fetchUpdateDocument(address, opener); });
}

bool UpdateCheckManager::isHttpsURL(const std::string& text)
{
    static const std::string scheme = "https://";
    // The length test refuses the bare scheme and also keeps std::equal from reading past the end
    // of a shorter text. The cast to unsigned char is needed because std::tolower is undefined for
    // negative values other than EOF.
    if (text.size() <= scheme.size()
        || !std::equal(scheme.begin(), scheme.end(), text.begin(),
                       [](char expected, char c) { return expected == std::tolower(static_cast<unsigned char>(c)); })) {
        return false;
    }
    // Printable ASCII only: no spaces, controls or backslashes that an
    // opener or a URL parser could read another way.
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        // Bytes 0x21 to 0x7e other than the backslash pass. A host name with accented letters is
        // refused unless it is written in its ASCII form.
        if (byte <= 0x20 || byte >= 0x7f || c == '\\') {
            return false;
        }
    }
    const std::string rest = text.substr(scheme.size());
    // The authority ends at the first slash, question mark or hash, or at the end of the text when
    // there is none. For "host:443/a@b" after the scheme it is "host:443", so an @ in the path
    // does no harm, while "user@host" is refused. A leading colon would be a port without a host.
    const std::string authority = rest.substr(0, rest.find_first_of("/?#"));
    // A host is there, and no user part that could hide the real one.
    return !authority.empty() && authority.front() != ':' && authority.find('@') == std::string::npos;
}

std::string UpdateCheckManager::promptMessage(const std::string& version, const std::string& productName)
{
    return "Version " + version + " of " + productName
           + " is available for download. Would you like to download it now?";
}

// A follow-up already scheduled stays with the old scheduler; the new one is used only while
// updateTimer is still empty.
void UpdateCheckManager::setScheduler(std::shared_ptr<UpdateCheckScheduler> scheduler)
{
    scheduler_ = scheduler ? std::move(scheduler) : std::make_shared<MainLoopUpdateCheckScheduler>();
}

void UpdateCheckManager::setWorkspaceOpener(std::shared_ptr<WorkspaceOpener> opener)
{
    opener_ = opener ? std::move(opener) : WorkspaceOpener::make();
}

// Unlike the other two setters this one stores nullptr as it is; checkAddress() chooses the
// program's own settings each time it reads.
void UpdateCheckManager::setSettings(std::shared_ptr<const Halvik::BundleInfo> settings)
{
    settings_ = std::move(settings);
}

std::optional<std::string> UpdateCheckManager::checkAddress() const
{
    return (settings_ ? *settings_ : Halvik::BundleInfo::main()).string(updateCheckURLKey);
}

} // namespace Pontrel
