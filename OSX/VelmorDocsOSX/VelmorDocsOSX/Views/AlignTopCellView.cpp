/*
 * Shows one piece of text, top-aligned, over the whole widget. The setters only store a value and
 * request a repaint with update(), and paintEvent builds a fresh text style from the stored row,
 * the colour and the widget's current font.
 */
#include "OSX/VelmorDocsOSX/VelmorDocsOSX/Views/AlignTopCellView.h"

#include "OSX/VelmorDocsOSX/VelmorDocsOSX/Views/PropertyWrapper.h"

#include <QtGui/QPainter>

AlignTopCellView::AlignTopCellView(QWidget* parent) : QWidget(parent) {}

AlignTopCellView::TextStyle AlignTopCellView::createTextStyleWithFont(const QFont& font, const QColor& colour,
                                                                      bool breakWords)
{
    QTextOption paragraph(Qt::AlignLeft | Qt::AlignTop);
    paragraph.setWrapMode(breakWords ? QTextOption::WrapAnywhere : QTextOption::WordWrap);
    return TextStyle{font, paragraph, colour};
}

void AlignTopCellView::setObjectValue(std::shared_ptr<PropertyWrapper> row)
{
    row_ = std::move(row);
    // A null row leaves the earlier text on show, and paintEvent then wraps it at words. The text
    // is copied here, so a later setText replaces it without touching the row.
    if (row_) {
        text_ = QString::fromStdString(row_->propertyValue());
    }
    update();
}

void AlignTopCellView::setTextColour(const QColor& colour)
{
    colour_ = colour;
    update();
}

void AlignTopCellView::setText(const QString& text)
{
    text_ = text;
    update();
}

void AlignTopCellView::paintEvent(QPaintEvent*)
{
    const TextStyle style = createTextStyleWithFont(font(), colour_, row_ && row_->breakWords());
    QPainter painter(this);
    painter.setFont(style.font);
    // Once, in the style alone: a dark shadow one pixel off dark text reads
    // as a blurred double.
    painter.setPen(style.foreground);
    painter.drawText(QRectF(0, 0, width(), height()), text_, style.paragraph);
}
