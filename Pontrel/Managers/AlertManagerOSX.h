#pragma once
// AlertManagerOSX: the alert manager of the desktop, over Qt's QMessageBox.
// A box shows the title as its text and the message as its informative
// text, both as plain text (neither is localised; a caption from the server
// that looks like markup stays as typed), and one button per entry of the
// list, in order, each showing the localised text of its entry; the first is
// the default. Its response is 1000 plus the chosen button's position; a box
// closed without a button responds closedWithoutButton. The box runs modally
// on the main thread inside the message-box guard (ModalRunGuard), so the
// main loop's tasks and timers wait until it closes.
//
// Without a QApplication (the headless program) nobody can answer: a modal
// run logs a warning and responds with the list's last button.
//
// While dismissNextWithButton holds a value, every modal run responds with
// it at once and shows nothing; using it does not clear it (tests set it).
//
// Threads: showModal() and showModalAlert() on the main thread only, where
// they block until the box closes; showCustomAlert() and showAlert() from
// any thread (posted to the main queue off it).

#include "Pontrel/Managers/AlertManager.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QMessageBox;

namespace Pontrel {

class UIAlertControllerDelegate;

class AlertManagerOSX : public AlertManager {
public:
    // The response of the first button; the others follow in order.
    static constexpr std::int64_t firstButtonResponse = 1000;
    static constexpr std::int64_t closedWithoutButton = 0;

    AlertManagerOSX();

    // Runs a prepared box modally: the position of the clicked button among
    // the box's buttons plus 1000.
    std::int64_t showModal(QMessageBox& alert);
    std::int64_t showModalAlert(const std::string& title, const std::string& text,
                                const std::vector<std::string>& buttons);
    // The other texts shown last first (the last is the default), then the
    // cancel text; the delegate, if any, gets 0 for cancel and k for the
    // k-th other text. Returns at once off the main thread.
    void showAlert(const std::string& title, const std::string& message,
                   std::shared_ptr<UIAlertControllerDelegate> delegate, const std::string& cancelButtonTitle,
                   const std::vector<std::string>& otherButtonTitles = {});

    // Resolved before it returns on the main thread; off it, once the alert
    // has been answered there.
    Halvik::PromisePtr<AlertResult> showCustomAlert(const std::string& title, const std::string& message,
                                                   DialogStyle style, const std::vector<std::string>& buttons) override;

    // Main thread only.
    std::optional<std::int64_t> dismissNextWithButton;
};

} // namespace Pontrel
