#pragma once
// VelmorFormsUrlSchemeHandler: follows the forms links the core hands over
// as open-URL events: "velmorforms://" links and web links on the forms
// web-link host (rewritten to "velmorforms://weburl/..."). It opens a form
// library, a form instance, a new draft or a search by form uuid, and tells
// the user through alerts (one OK button, not waited for) when a link cannot
// be followed.
//
// Threads: links are read, the server host checked and instance items made
// where the event is delivered (never the main thread: the core's host
// check may ask the user modally); the parts that wait for a login run on
// the main thread.

#include "Pontrel/application/HoldsApplicationServices.h"

#include "Pontrel/application/SubscriptionsEx.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace Pontrel {

class VelmorFormsUrlSchemeHandler : public HoldsApplicationServices,
                                    public std::enable_shared_from_this<VelmorFormsUrlSchemeHandler> {
public:
    // Whether a link's server host belongs to the configured server; the
    // core's check tells the user itself when it does not.
    using HostCheck = std::function<bool(const std::string& host)>;

    static constexpr const char* VelmorFormsScheme = "velmorforms://";
    static constexpr const char* UnableToOpenLink = "Unable to Open Link";
    // The settings key of the forms web-link host.
    static constexpr const char* WebLinkHostSetting = "FormsWebLinkHost";

    // Subscribed to the open-URL event, held weakly by the subscription.
    static std::shared_ptr<VelmorFormsUrlSchemeHandler> make(ApplicationServices& app, HostCheck hostCheck = {});
    virtual ~VelmorFormsUrlSchemeHandler() = default;

    // "https://", the forms web-link host, "/"; none without the setting.
    std::string formsWebLinkPrefix() const;

    // An opened URL: a forms link, a web link on the forms host (rewritten), or
    // nothing to do with forms.
    virtual void handleOpenedUrl(const std::string& url);
    virtual void handleUrl(const std::string& url);
    virtual void handleWebLink(const std::string& url, const std::vector<std::string>& path);
    virtual void handleUuidLink(const std::vector<std::string>& path);
    virtual void handleUnknownVerbLink(const std::string& url, const std::vector<std::string>& path);
    virtual bool validateLibraryExists(std::int64_t libraryId);

protected:
    VelmorFormsUrlSchemeHandler(ApplicationServices& app, HostCheck hostCheck);

private:
    void alert(const std::string& title, const std::string& message);
    void onceLoggedIn(std::function<void(VelmorFormsUrlSchemeHandler&)> task);

    const HostCheck hostCheck_;
    SubscriptionsEx subscriptions_;
};

} // namespace Pontrel
