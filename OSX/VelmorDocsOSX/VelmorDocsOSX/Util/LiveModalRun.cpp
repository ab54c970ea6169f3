#include "OSX/VelmorDocsOSX/VelmorDocsOSX/Util/LiveModalRun.h"

#include "Pontrel/helpers/ModalRunGuard.h"

#include <QtCore/QPointer>
#include <QtWidgets/QApplication>
#include <QtWidgets/QDialog>
#include <QtWidgets/QMainWindow>

namespace {

// Without a window manager nothing hands the focus back: the window the
// dialog came over would stay inactive, its keys and looks dead.
void reactivate(const QPointer<QWidget>& before, const QDialog& dialog)
{
    // The activation moves asynchronously: the dialog may still hold it.
    const QWidget* active = QApplication::activeWindow();
    if (active && active != &dialog && active->isVisible()) {
        return;
    }
    QWidget* target = before && before != &dialog && before->isVisible() ? before.data() : nullptr;
    if (!target) {
        // What was active before went too (a prompt before a progress window).
        for (QWidget* window : QApplication::topLevelWidgets()) {
            if (window != &dialog && window->isVisible() && qobject_cast<QMainWindow*>(window)) {
                target = window;
                break;
            }
        }
    }
    if (target) {
        target->activateWindow();
    }
}

} // namespace

int execLiveModal(QDialog& dialog)
{
    const QPointer<QWidget> before = QApplication::activeWindow();
    int result = 0;
    {
        const Pontrel::ModalRunGuard guard(Pontrel::ModalRunGuard::Strength::LiveWindow);
        result = dialog.exec();
    }
    reactivate(before, dialog);
    return result;
}

void returnActivationWhenFinished(QDialog& dialog)
{
    const QPointer<QWidget> before = QApplication::activeWindow();
    QObject::connect(&dialog, &QDialog::finished, &dialog, [before, &dialog] { reactivate(before, dialog); });
}
