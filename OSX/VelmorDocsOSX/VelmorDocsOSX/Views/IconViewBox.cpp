#include "OSX/VelmorDocsOSX/VelmorDocsOSX/Views/IconViewBox.h"

#include <QtGui/QPalette>

IconViewBox::IconViewBox(QWidget* parent) : QFrame(parent)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFrameShape(QFrame::Box);
    setLineWidth(2);
    setSelected(false);
}

void IconViewBox::setSelected(bool selected)
{
    selected_ = selected;
    QPalette colours = palette();
    colours.setColor(QPalette::WindowText, selected ? palette().color(QPalette::Highlight) : QColor(Qt::transparent));
    setPalette(colours);
    update();
}
