#pragma once

// The row cells of the column browser and the left menu, as item
// delegates, and their geometry and colours as pure functions in Qt's
// y-down space.

#include <QtCore/QRectF>
#include <QtGui/QColor>
#include <QtWidgets/QStyledItemDelegate>

#include <functional>
#include <memory>

namespace Pontrel {
class NodeItem;
}

namespace ContentCells {

using ItemLookup = std::function<std::shared_ptr<Pontrel::NodeItem>(const QModelIndex&)>;

struct BrowserCellColours {
    QColor title;
    QColor supplementary;
};
// Black over light grey; dark grey when highlighted; white on white text
// when highlighted in the active column.
BrowserCellColours browserCellColours(bool highlighted, bool rightmostColumn);

// The left menu's edit button: the hit area of a row, and where the button
// is drawn in a row of a control that wide.
QRectF activeRectForCellRect(const QRectF& row);
QRectF editButtonRect(const QRectF& row, const QRectF& control);
// The supplementary line's frame in a browser row: 20 points shorter.
QRectF shortenedForSupplementary(const QRectF& frame);

// A drawing's shadow offset, given y-up, in y-down terms.
QPointF shadowOffsetDown(QPointF upward);

constexpr int kMainMenuRowHeight = 44;
constexpr int kMainMenuHeaderHeight = 32;

} // namespace ContentCells

// A node item in a browser column: icon, title and supplementary line, the
// pending-sync badge.
class NodeItemBrowserCell : public QStyledItemDelegate {
public:
    explicit NodeItemBrowserCell(ContentCells::ItemLookup lookup, QObject* parent = nullptr);
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;

private:
    ContentCells::ItemLookup lookup_;
};

// A row of the left menu on its dark background; library rows may carry
// the engraved "Edit" button.
class MainMenuCell : public QStyledItemDelegate {
public:
    explicit MainMenuCell(ContentCells::ItemLookup lookup, QObject* parent = nullptr);
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

private:
    ContentCells::ItemLookup lookup_;
};
