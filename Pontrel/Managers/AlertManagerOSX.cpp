#include "Pontrel/Managers/AlertManagerOSX.h"

#include "Pontrel/Managers/UIAlertControllerDelegate.h"
#include "Pontrel/generated/Wrappers/Localised.h"
#include "Pontrel/helpers/ModalRunGuard.h"

#include "Halvik/Async/WorkQueues.h"
#include "Halvik/Util/Log.h"

#include <QtCore/QString>
#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QApplication>
#include <QtWidgets/QLabel>
#include <QtWidgets/QMessageBox>
#include <QtWidgets/QPushButton>

namespace Pontrel {

namespace {

QString qt(const std::string& text)
{
    return QString::fromStdString(text);
}

AlertResult resultOf(std::int64_t response, const std::vector<std::string>& buttons)
{
    const std::int64_t index = response - AlertManagerOSX::firstButtonResponse;
    const bool inList = index >= 0 && index < static_cast<std::int64_t>(buttons.size());
    std::string text = inList ? buttons[static_cast<std::size_t>(index)] : std::string();
    const DialogResult standard = AlertManager::buttonStringToDialogResult(text);
    return AlertResult(index, std::move(text), standard);
}

} // namespace

AlertManagerOSX::AlertManagerOSX() = default;

std::int64_t AlertManagerOSX::showModal(QMessageBox& alert)
{
    if (dismissNextWithButton) {
        return *dismissNextWithButton;
    }
    currentAlert = &alert;
    {
        const ModalRunGuard guard(ModalRunGuard::Strength::MessageBox);
        alert.exec();
    }
    currentAlert = nullptr;
    const auto buttons = alert.buttons();
    const auto position = buttons.indexOf(alert.clickedButton());
    return position < 0 ? closedWithoutButton : firstButtonResponse + position;
}

std::int64_t AlertManagerOSX::showModalAlert(const std::string& title, const std::string& text,
                                             const std::vector<std::string>& buttons)
{
    if (dismissNextWithButton) {
        return *dismissNextWithButton;
    }
    if (!QApplication::instance()) {
        Halvik::Log::warning("No user to answer the dialog \"" + title + "\": declined");
        return firstButtonResponse + static_cast<std::int64_t>(buttons.size()) - 1;
    }
    QMessageBox box;
    // Texts from the server must not become links or images.
    box.setTextFormat(Qt::PlainText);
    box.setText(qt(title));
    box.setInformativeText(qt(text));
    if (auto* informative = box.findChild<QLabel*>(QStringLiteral("qt_msgbox_informativelabel"))) {
        informative->setTextFormat(Qt::PlainText);
    }
    QPushButton* first = nullptr;
    for (const auto& entry : buttons) {
        // One role for all keeps the box's buttons in the order of the list.
        auto* button = box.addButton(qt(LocalisedString::localised(entry)), QMessageBox::ActionRole);
        if (!first) {
            first = button;
        }
    }
    if (first) {
        box.setDefaultButton(first);
    }
    return showModal(box);
}

void AlertManagerOSX::showAlert(const std::string& title, const std::string& message,
                                std::shared_ptr<UIAlertControllerDelegate> delegate,
                                const std::string& cancelButtonTitle,
                                const std::vector<std::string>& otherButtonTitles)
{
    std::vector<std::string> buttons(otherButtonTitles.rbegin(), otherButtonTitles.rend());
    buttons.push_back(cancelButtonTitle);
    auto self = std::static_pointer_cast<AlertManagerOSX>(shared_from_this());
    Halvik::runNowOrOnMain([self, title, message, delegate = std::move(delegate), buttons] {
        const auto response = self->showModalAlert(title, message, buttons);
        if (delegate) {
            const auto count = static_cast<std::int64_t>(buttons.size());
            delegate->alertController(nullptr, (count - 1) - (response - firstButtonResponse));
        }
    });
}

Halvik::PromisePtr<AlertResult> AlertManagerOSX::showCustomAlert(const std::string& title, const std::string& message,
                                                                DialogStyle, const std::vector<std::string>& buttons)
{
    auto promise = Halvik::Promise<AlertResult>::make();
    auto self = std::static_pointer_cast<AlertManagerOSX>(shared_from_this());
    Halvik::runNowOrOnMain([self, promise, title, message, buttons] {
        promise->resolve(resultOf(self->showModalAlert(title, message, buttons), buttons));
    });
    return promise;
}

} // namespace Pontrel
