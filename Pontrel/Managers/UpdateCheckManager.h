#pragma once
// UpdateCheckManager: finds out whether a newer version of the program is
// offered and, when the user agrees, opens its download link. The address
// of the version document is the "QVUpdateCheckURL" setting; without it
// nothing is ever fetched or scheduled. The first check that finds the
// setting also schedules one follow-up check a day later; the timer stays
// in updateTimer after it fired, so a process makes at most one follow-up.
//
// The document ({"version", "dmg", "html"}) may come from a hostile server,
// and its links go to the desktop's opener, which can start programs. So
// the document is fetched only from an https address, with the client's
// certificate checks, and a link is opened only when it is an absolute
// https address ("dmg" first, else "html"); nothing downloaded is run here.
// A check in progress is not remembered: two calls fetch twice.
//
// Threads: checkForUpdate() on the main thread; the fetch runs on the
// Background queue, the prompt on the main queue, and the link is opened
// from the alert promise's default queue. The setters are for tests and
// are called before the first check.

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace Halvik {
class BundleInfo;
class DelayToken;
} // namespace Halvik

namespace Pontrel {

class WorkspaceOpener;

// Schedules the follow-up check; the main loop's one-shot timer in the
// program.
class UpdateCheckScheduler {
public:
    virtual ~UpdateCheckScheduler() = default;
    virtual std::shared_ptr<Halvik::DelayToken> schedule(double seconds, std::function<void()> task) = 0;
};

class UpdateCheckManager : public std::enable_shared_from_this<UpdateCheckManager> {
public:
    static constexpr double WAIT_FOR_SUBSEQUENT_UPDATE_CHECK = 86400.0;
    static constexpr const char* updateCheckURLKey = "QVUpdateCheckURL";

    UpdateCheckManager();
    ~UpdateCheckManager();
    UpdateCheckManager(const UpdateCheckManager&) = delete;
    UpdateCheckManager& operator=(const UpdateCheckManager&) = delete;

    // Starts one check and returns at once. Main thread.
    void checkForUpdate();

    // Whether the text is an absolute https address with a host and
    // nothing a desktop opener could take for another kind of argument.
    static bool isHttpsURL(const std::string& text);
    // The prompt's text for the offered version, as written, and product.
    static std::string promptMessage(const std::string& version, const std::string& productName);

    // nullptr restores the defaults: the main loop's timer, the desktop's
    // opener, the program's settings.
    void setScheduler(std::shared_ptr<UpdateCheckScheduler> scheduler);
    void setWorkspaceOpener(std::shared_ptr<WorkspaceOpener> opener);
    void setSettings(std::shared_ptr<const Halvik::BundleInfo> settings);

    // Main thread only.
    std::shared_ptr<Halvik::DelayToken> updateTimer;

private:
    std::optional<std::string> checkAddress() const;

    std::shared_ptr<UpdateCheckScheduler> scheduler_;
    std::shared_ptr<WorkspaceOpener> opener_;
    std::shared_ptr<const Halvik::BundleInfo> settings_;
};

} // namespace Pontrel
