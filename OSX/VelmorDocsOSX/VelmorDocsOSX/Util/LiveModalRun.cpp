#include "OSX/VelmorDocsOSX/VelmorDocsOSX/Util/LiveModalRun.h"

#include "Pontrel/helpers/ModalRunGuard.h"

#include <QtCore/QEvent>
#include <QtCore/QPointer>
#include <QtCore/QTimer>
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

class ActivationKeeper : public QObject {
public:
    ActivationKeeper(QWidget& home) : QObject(&home), home_(&home) {}

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (!watched->isWidgetType() || !static_cast<QWidget*>(watched)->isWindow()) {
            return false;
        }
        auto* widget = static_cast<QWidget*>(watched);
        if (event->type() == QEvent::WindowActivate || (event->type() == QEvent::Show && widget->windowType() == Qt::Popup)) {
            lastActive_ = widget;
            return false;
        }
        // Only the activation the window going had last: a window that was
        // not the one in use takes nothing from another.
        if (event->type() != QEvent::Hide || widget == home_ || lastActive_ != widget) {
            return false;
        }
        QPointer<QWidget> over = widget->parentWidget() ? widget->parentWidget()->window() : nullptr;
        // Once the hide has reached the display, which may move the
        // activation on its own.
        QTimer::singleShot(0, this, [this, over] {
            if (QApplication::activeWindow() || QApplication::activePopupWidget()) {
                return;
            }
            // A dialog still open below a box that went takes it first.
            QWidget* target = QApplication::activeModalWidget();
            if (!target) {
                target = over && over->isVisible() ? over.data() : home_.data();
            }
            if (target && target->isVisible()) {
                target->activateWindow();
            }
        });
        return false;
    }

private:
    const QPointer<QWidget> home_;
    QPointer<QWidget> lastActive_;
};

} // namespace

void keepActivationAfterTransientWindows(QWidget& home)
{
    qApp->installEventFilter(new ActivationKeeper(home));
}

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
