/*
 * Runs the button's own enter and leave handling first, then passes the change to the delegate if
 * one is set.
 */
#include "OSX/VelmorDocsOSX/VelmorDocsOSX/Views/HoverButton.h"

HoverButton::HoverButton(QWidget* parent) : QPushButton(parent) {}

void HoverButton::enterEvent(QEnterEvent* event)
{
    QPushButton::enterEvent(event);
    if (delegate_) {
        delegate_->showHoverHelp();
    }
}

void HoverButton::leaveEvent(QEvent* event)
{
    QPushButton::leaveEvent(event);
    if (delegate_) {
        delegate_->hideHoverHelp();
    }
}
