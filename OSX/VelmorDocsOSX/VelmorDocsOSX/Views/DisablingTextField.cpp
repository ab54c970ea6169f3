/*
 * Recolours the text at construction and again whenever Qt reports a change of the enabled state.
 */
#include "OSX/VelmorDocsOSX/VelmorDocsOSX/Views/DisablingTextField.h"

#include <QtCore/QEvent>
#include <QtWidgets/QApplication>

DisablingTextField::DisablingTextField(QWidget* parent) : QLineEdit(parent)
{
    applyTextColour();
}

void DisablingTextField::changeEvent(QEvent* event)
{
    QLineEdit::changeEvent(event);
    if (event->type() == QEvent::EnabledChange) {
        applyTextColour();
    }
}

void DisablingTextField::applyTextColour()
{
    // The colours come from the application's palette because the field's own is overwritten
    // below: after one disabled spell, its normal entry would hold the disabled colour.
    const QPalette standard = QApplication::palette(this);
    QPalette own = palette();
    const QColor colour = standard.color(isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::Text);
    for (const auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        own.setColor(group, QPalette::Text, colour);
    }
    setPalette(own);
}
