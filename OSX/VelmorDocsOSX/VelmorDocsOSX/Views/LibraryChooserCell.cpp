/*
 * Paints the chooser's rows and turns clicks and key presses into check state changes. The
 * delegate copies the row's selection into its single shared cell just before painting, and the
 * cell's colours follow from that flag. checkBoxRect serves both drawing and hit testing, so the
 * box seen and the box clicked are the same. The check state lives in the model: a toggle is
 * written there, and painting reads it back.
 */
#include "OSX/VelmorDocsOSX/VelmorDocsOSX/Views/LibraryChooserCell.h"

#include "OSX/VelmorDocsOSX/VelmorDocsOSX/Model/DeviceLibraryListModel.h"

#include <QtGui/QKeyEvent>
#include <QtGui/QMouseEvent>
#include <QtGui/QPainter>
#include <QtWidgets/QApplication>
#include <QtWidgets/QStyle>

namespace {

constexpr int kRowMargin = 12;
constexpr int kRowCheckBoxSize = 18;
constexpr int kRowIndicatorSize = 24;
constexpr int kRowGap = 10;

} // namespace

QColor LibraryChooserCell::nameColor(const QPalette& palette) const
{
    return selected_ ? palette.color(QPalette::HighlightedText) : palette.color(QPalette::Text);
}

QColor LibraryChooserCell::descriptionColor(const QPalette& palette) const
{
    return selected_ ? palette.color(QPalette::HighlightedText) : QColor(Qt::darkGray);
}

QRect LibraryChooserCell::checkBoxRect(const QRect& row)
{
    // In a 60-high row at 0, 0 the box is 18 square at x 12 and y (60 - 18) / 2 = 21.
    return {row.left() + kRowMargin, row.top() + (row.height() - kRowCheckBoxSize) / 2, kRowCheckBoxSize, kRowCheckBoxSize};
}

void LibraryChooserCell::paint(QPainter& painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    const QRect row = option.rect;
    // Pen and font are changed below; save and restore keep them from reaching the next row drawn
    // with this painter.
    painter.save();
    if (selected_) {
        painter.fillRect(row, option.palette.color(QPalette::Highlight));
    } else {
        painter.fillRect(row, Qt::white);
        painter.fillRect(QRect(row.left(), row.bottom(), row.width(), 1), QColor::fromRgbF(0.9, 0.9, 0.9));
    }

    QStyleOptionButton box;
    box.rect = checkBoxRect(row);
    box.state = QStyle::State_Enabled;
    // Any state but Checked, a partial one included, is drawn as off.
    box.state |= index.data(Qt::CheckStateRole).toInt() == Qt::Checked ? QStyle::State_On : QStyle::State_Off;
    if (index.data(DeviceLibraryListModel::ForcedRole).toBool()) {
        // A forced row keeps its tick but is drawn disabled.
        box.state &= ~QStyle::State_Enabled;
    }
    const QStyle* style = option.widget ? option.widget->style() : QApplication::style();
    style->drawPrimitive(QStyle::PE_IndicatorCheckBox, &box, &painter, option.widget);

    // QRect's right is the last pixel inside: 29 for a row at 0, so the indicator starts at 39 and
    // the text at 39 + 24 + 10 = 73.
    int x = box.rect.right() + kRowGap;
    const QImage indicator = index.data(DeviceLibraryListModel::SharedIndicatorRole).value<QImage>();
    if (!indicator.isNull()) {
        const QRect place(x, row.top() + (row.height() - kRowIndicatorSize) / 2, kRowIndicatorSize, kRowIndicatorSize);
        painter.drawImage(place, indicator);
    }
    // Moves on even when there is no indicator, so that the names of all rows line up.
    x += kRowIndicatorSize + kRowGap;

    // A 60-high row leaves 44 for text, 22 each for the name and the description.
    const QRect text(x, row.top() + 8, row.right() - kRowMargin - x, row.height() - 16);
    QFont nameFont = option.font;
    nameFont.setBold(true);
    painter.setFont(nameFont);
    painter.setPen(nameColor(option.palette));
    const QRect nameRect(text.left(), text.top(), text.width(), text.height() / 2);
    painter.drawText(nameRect, Qt::AlignLeft | Qt::AlignVCenter,
                     painter.fontMetrics().elidedText(index.data(Qt::DisplayRole).toString(), Qt::ElideRight,
                                                      nameRect.width()));
    QFont descriptionFont = option.font;
    descriptionFont.setPointSizeF(descriptionFont.pointSizeF() * 0.9);
    painter.setFont(descriptionFont);
    painter.setPen(descriptionColor(option.palette));
    const QRect descriptionRect(text.left(), nameRect.bottom(), text.width(), text.height() - nameRect.height());
    painter.drawText(descriptionRect, Qt::AlignLeft | Qt::AlignVCenter,
                     painter.fontMetrics().elidedText(index.data(DeviceLibraryListModel::DescriptionRole).toString(),
                                                      Qt::ElideRight, descriptionRect.width()));
    painter.restore();
}

void LibraryCollectionViewItem::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                      const QModelIndex& index) const
{
    cell_.setSelected(option.state.testFlag(QStyle::State_Selected));
    cell_.paint(*painter, option, index);
}

QSize LibraryCollectionViewItem::sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const
{
    return {0, LibraryChooserCell::kRowHeight};
}

bool LibraryCollectionViewItem::editorEvent(QEvent* event, QAbstractItemModel* model,
                                            const QStyleOptionViewItem& option, const QModelIndex& index)
{
    if (!model || !index.isValid()) {
        return false;
    }
    // Only a left button release inside the box or the space key toggles; other events are
    // reported as not handled.
    bool toggle = false;
    if (event->type() == QEvent::MouseButtonRelease) {
        const auto* mouse = static_cast<QMouseEvent*>(event);
        toggle = mouse->button() == Qt::LeftButton &&
                 LibraryChooserCell::checkBoxRect(option.rect).contains(mouse->position().toPoint());
    } else if (event->type() == QEvent::KeyPress) {
        toggle = static_cast<QKeyEvent*>(event)->key() == Qt::Key_Space;
    }
    if (!toggle) {
        return false;
    }
    const bool checked = index.data(Qt::CheckStateRole).toInt() == Qt::Checked;
    // A partial state counts as unchecked here too, and so becomes checked.
    model->setData(index, checked ? Qt::Unchecked : Qt::Checked, Qt::CheckStateRole);
    return true;
}
