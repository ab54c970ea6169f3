#pragma once
// AlertManager: modal alerts with a title, a message and a row of buttons,
// and which button was chosen. Three kinds of caller: bridge code (a promise
// of an AlertResult), the desktop interface (AlertManagerOSX's modal calls,
// which return the response) and the core, whose dialog requests
// (ShowDialogEvent) are shown and answered here. The base presents nothing;
// the platform subclass overrides showCustomAlert. The application services
// make one AlertManagerOSX and subscribe it; instance() reaches it.
//
// One answer per dialog request, for the whole program: the first handler
// that reaches a request on the main thread shows the only box and answers
// before it returns; a handler that finds the request answered shows and
// answers nothing (the message-box guard keeps a second handler waiting
// while the box is open). An answer is the chosen standard button; anything
// else (a response outside the list, a box closed without a button, no user
// to ask) is the set's last button: OK for OK alone, Cancel for OK/Cancel
// and Yes/No/Cancel, No for Yes/No.
//
// Threads: alerts are shown on the main thread only; showStandardAlert and
// showCustomAlert may be called from any thread and return at once there.
// subscribe() once, by the services.

#include "Pontrel/Managers/AlertResult.h"
#include "Pontrel/application/SubscriptionsEx.h"
#include "Pontrel/generated/Wrappers/Enums.h"

#include "Halvik/Async/Promise.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

class QMessageBox;

namespace Pontrel {

class AlertManagerOSX;
class ApplicationServices;
class ShowDialogEvent;

class AlertManager : public std::enable_shared_from_this<AlertManager> {
public:
    virtual ~AlertManager();
    AlertManager(const AlertManager&) = delete;
    AlertManager& operator=(const AlertManager&) = delete;

    // The services' alert manager; read before the services made their
    // managers, it stops the process.
    static std::shared_ptr<AlertManagerOSX> instance();

    // The standard button texts: the localised "ios.ok", "ios.cancel",
    // "ios.yes" and "ios.no", looked up once, on first use.
    static const std::string& ok();
    static const std::string& cancel();
    static const std::string& yes();
    static const std::string& no();

    // The standard texts of a button set, in order; nothing for a value
    // outside the four sets.
    static std::optional<std::vector<std::string>> buttonsToStrings(DialogButtons buttons);
    // The standard answer a text stands for, AlertResult::noStandardButton
    // for any other text.
    static DialogResult buttonStringToDialogResult(const std::string& text);
    // The answer to a dialog request of that set, for the result of its box.
    static DialogResult answerFor(DialogButtons buttons, const AlertResult& result);

    // Dialog requests of the core, handled on the main queue.
    virtual void subscribe(ApplicationServices& app);
    // The set's standard texts (OK alone for a value outside the sets).
    virtual Halvik::PromisePtr<AlertResult> showStandardAlert(const std::string& title = "",
                                                             const std::string& message = "",
                                                             DialogStyle style = DialogStyle::Plain,
                                                             DialogButtons standardButtons = DialogButtons::OK);
    // Stops the process: a platform subclass presents alerts.
    virtual Halvik::PromisePtr<AlertResult> showCustomAlert(const std::string& title, const std::string& message,
                                                           DialogStyle style, const std::vector<std::string>& buttons);
    // Shows the request as a standard alert and answers it (on the main
    // thread, before returning), unless it is answered already.
    virtual void onShowDialogEvent(const std::shared_ptr<ShowDialogEvent>& event);

    SubscriptionsEx subscriptions;
    // The box running modally, while it runs; main thread only.
    QMessageBox* currentAlert = nullptr;

protected:
    AlertManager();
};

} // namespace Pontrel
