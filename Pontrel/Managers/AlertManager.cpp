#include "Pontrel/Managers/AlertManager.h"

#include "Pontrel/Managers/AlertManagerOSX.h"
#include "Pontrel/application/ApplicationServices.h"
#include "Pontrel/application/BridgeEventBus.h"
#include "Pontrel/application/Managers.h"
#include "Pontrel/generated/Wrappers/Events_ui.h"
#include "Pontrel/generated/Wrappers/Localised.h"

#include "Halvik/Async/WorkQueues.h"
#include "Halvik/Util/Log.h"

#include <cstdio>
#include <cstdlib>

namespace Pontrel {

namespace {

[[noreturn]] void stopAlerts(const std::string& reason)
{
    std::fprintf(stderr, "%s\n", reason.c_str());
    std::fflush(stderr);
    Halvik::Log::error(reason);
    std::abort();
}

struct StandardTexts {
    std::string ok = LocalisedString::localised("ios.ok");
    std::string cancel = LocalisedString::localised("ios.cancel");
    std::string yes = LocalisedString::localised("ios.yes");
    std::string no = LocalisedString::localised("ios.no");
};

const StandardTexts& standardTexts()
{
    static const StandardTexts texts;
    return texts;
}

} // namespace

AlertManager::AlertManager() = default;

AlertManager::~AlertManager() = default;

std::shared_ptr<AlertManagerOSX> AlertManager::instance()
{
    const auto app = ApplicationServices::instance();
    std::shared_ptr<AlertManagerOSX> manager;
    if (app->managers) {
        manager = std::dynamic_pointer_cast<AlertManagerOSX>(app->managers->alertManager);
    }
    if (!manager) {
        stopAlerts("AlertManager.instance read before the application services made their managers");
    }
    return manager;
}

const std::string& AlertManager::ok()
{
    return standardTexts().ok;
}

const std::string& AlertManager::cancel()
{
    return standardTexts().cancel;
}

const std::string& AlertManager::yes()
{
    return standardTexts().yes;
}

const std::string& AlertManager::no()
{
    return standardTexts().no;
}

std::optional<std::vector<std::string>> AlertManager::buttonsToStrings(DialogButtons buttons)
{
    switch (buttons) {
    case DialogButtons::OK:
        return std::vector<std::string>{ok()};
    case DialogButtons::OKCancel:
        return std::vector<std::string>{ok(), cancel()};
    case DialogButtons::YesNo:
        return std::vector<std::string>{yes(), no()};
    case DialogButtons::YesNoCancel:
        return std::vector<std::string>{yes(), no(), cancel()};
    }
    return std::nullopt;
}

DialogResult AlertManager::buttonStringToDialogResult(const std::string& text)
{
    if (text == ok()) {
        return DialogResult::OK;
    }
    if (text == cancel()) {
        return DialogResult::Cancel;
    }
    if (text == yes()) {
        return DialogResult::Yes;
    }
    if (text == no()) {
        return DialogResult::No;
    }
    return AlertResult::noStandardButton;
}

DialogResult AlertManager::answerFor(DialogButtons buttons, const AlertResult& result)
{
    if (result.standardButton != AlertResult::noStandardButton) {
        return result.standardButton;
    }
    // A request has an answer of its own set in every case: the last button,
    // the one that commits to least.
    const auto texts = buttonsToStrings(buttons).value_or(std::vector<std::string>{ok()});
    return buttonStringToDialogResult(texts.back());
}

void AlertManager::subscribe(ApplicationServices& app)
{
    std::weak_ptr<AlertManager> weak = weak_from_this();
    subscriptions.subscribeOnMain(app.eventBus->showDialogEvent(), [weak](const std::shared_ptr<ShowDialogEvent>& event) {
        if (auto manager = weak.lock()) {
            manager->onShowDialogEvent(event);
        }
    });
}

Halvik::PromisePtr<AlertResult> AlertManager::showStandardAlert(const std::string& title, const std::string& message,
                                                               DialogStyle style, DialogButtons standardButtons)
{
    const auto buttons = buttonsToStrings(standardButtons).value_or(std::vector<std::string>{ok()});
    return showCustomAlert(title, message, style, buttons);
}

Halvik::PromisePtr<AlertResult> AlertManager::showCustomAlert(const std::string&, const std::string&, DialogStyle,
                                                             const std::vector<std::string>&)
{
    stopAlerts("Not implemented");
}

void AlertManager::onShowDialogEvent(const std::shared_ptr<ShowDialogEvent>& event)
{
    if (!event || event->hasResult()) {
        return; // another handler has answered it
    }
    // The generated getters read a value outside the sets as the first one.
    const DialogButtons buttons = event->getButtons();
    const auto promise = showStandardAlert(event->getCaption(), event->getText(), event->getStyle(), buttons);
    auto answer = [event, buttons](const AlertResult& result) {
        if (!event->hasResult()) {
            event->setResult(answerFor(buttons, result));
        }
    };
    // On the main thread the platform's alert has run already.
    if (const auto result = promise->value()) {
        answer(*result);
    } else {
        promise->then(Halvik::WorkQueues::Main(), answer);
    }
}

} // namespace Pontrel
