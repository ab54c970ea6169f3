/*
 * Paints the rows of the browser columns and of the left menu from the node item a lookup finds
 * for each index. The delegates keep nothing but that lookup, so each paint reads the item's state
 * afresh. Both paint methods build a short-lived row cell and helper, which draw the icon and give
 * the text rectangles, then set font and pen before calling drawElided, which relies on both. The
 * menu takes its button position from one function for trimming the title and for drawing, so the
 * two agree.
 */
#include "OSX/VelmorDocsOSX/VelmorDocsOSX/Views/ContentCells.h"

#include "OSX/VelmorDocsOSX/VelmorDocsOSX/Model/NodeItemOSX.h"
#include "OSX/VelmorDocsOSX/VelmorDocsOSX/Views/QVBrowser.h"
#include "OSX/VelmorDocsOSX/VelmorDocsOSX/Views/QVNavigationCellHelper.h"

#include "Pontrel/ModelExtensions/NodeItem.h"

#include <QtGui/QFontDatabase>
#include <QtGui/QIcon>
#include <QtGui/QLinearGradient>
#include <QtGui/QPainter>
#include <QtGui/QPainterPath>
#include <QtWidgets/QAbstractItemView>

namespace ContentCells {

BrowserCellColours browserCellColours(bool highlighted, bool rightmostColumn)
{
    if (highlighted && rightmostColumn) {
        return {Qt::white, Qt::white};
    }
    return {Qt::black, highlighted ? QColor(Qt::darkGray) : QColor(Qt::lightGray)};
}

// Measured from the row's right edge: a row at 0, 0 that is 200 wide gives x 148 to 192 and y 11
// to 33. In a 44-point row that is centred vertically.
QRectF activeRectForCellRect(const QRectF& row)
{
    return {row.x() + row.width() - 52, row.y() + 11, 44, 22};
}

// The x position comes from the control and the y position from the row, so an indented row has
// its button in the same column as the others. A control 200 wide gives x 150 to 190, and a row at
// y 0 gives y 13 to 31. When row and control share their right edge, this lies inside
// activeRectForCellRect with 2 points to spare on each side.
QRectF editButtonRect(const QRectF& row, const QRectF& control)
{
    return {control.x() + control.width() - 50, row.y() + 13, 40, 18};
}

// Only the vertical sign changes: {-1, 1}, left and up in y-up terms, becomes {-1, -1}.
QPointF shadowOffsetDown(QPointF upward)
{
    return {upward.x(), -upward.y()};
}

// The top edge stays put and the bottom moves up, so a frame 44 high from y 0 ends at 24.
QRectF shortenedForSupplementary(const QRectF& frame)
{
    return {frame.x(), frame.y(), frame.width(), frame.height() - 20};
}

} // namespace ContentCells

namespace {

QFont contentCellFont(double points)
{
    QFont font = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    font.setPointSizeF(points);
    return font;
}

void drawElided(QPainter& painter, const QRectF& rect, const QString& text)
{
    // The text is measured with the painter's current font, so callers must set the font first.
    // The cast rounds the width down, which keeps the shortened text inside the rectangle.
    const QString shown = painter.fontMetrics().elidedText(text, Qt::ElideRight, static_cast<int>(rect.width()));
    painter.drawText(rect, Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, shown);
}

// The pending-sync badge: a small orange disc with two turning arrows.
void drawNeedsSyncBadge(QPainter& painter, const QRectF& rect)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0xf0, 0x8c, 0x1e));
    painter.drawEllipse(rect.adjusted(2, 2, -2, -2));
    painter.setPen(QPen(Qt::white, 2));
    painter.setBrush(Qt::NoBrush);
    // Qt counts arc angles in sixteenths of a degree, hence the factor 16. The arc starts at 30
    // degrees and sweeps 300 counterclockwise, leaving a 60-degree gap around three o'clock.
    painter.drawArc(rect.adjusted(7, 7, -7, -7), 30 * 16, 300 * 16);
    painter.restore();
}

} // namespace

NodeItemBrowserCell::NodeItemBrowserCell(ContentCells::ItemLookup lookup, QObject* parent)
    : QStyledItemDelegate(parent), lookup_(std::move(lookup))
{
}

void NodeItemBrowserCell::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    // An empty lookup, or one that finds no item, leaves the row unpainted.
    const auto item = lookup_ ? lookup_(index) : nullptr;
    if (!item) {
        return;
    }
    const bool highlighted = option.state & QStyle::State_Selected;
    const auto* column = qobject_cast<const QAbstractItemView*>(option.widget);
    const QVBrowser* browser = nullptr;
    // Climbs from the column's view through its parents until a browser turns up. If the option's
    // widget is not an item view, or no browser lies above it, the row counts as outside the
    // active column and a selection shows grey.
    for (const QObject* up = column; up && !browser; up = up->parent()) {
        browser = qobject_cast<const QVBrowser*>(up);
    }
    const bool rightmost = browser && column && browser->isSelectedOrLastColumn(column);
    const auto colours = ContentCells::browserCellColours(highlighted, rightmost);
    painter->save();
    if (highlighted) {
        painter->fillRect(option.rect, rightmost ? option.palette.highlight().color() : QColor(0xd4, 0xd4, 0xd4));
    }
    painter->setRenderHint(QPainter::SmoothPixmapTransform);
    auto row = std::make_shared<PaintedRowCell>(item, 64);
    NodeItemBrowserCellHelper helper(row, item);
    const QRectF frame(option.rect);
    helper.drawIconWithFrame(*painter, frame);
    // Read once, so that the title, the badge and the supplementary line are all laid out for the
    // same answer within this paint.
    const bool needsSync = item->nodeNeedsSync();
    painter->setFont(contentCellFont(13));
    painter->setPen(colours.title);
    drawElided(*painter, helper.titleRectForBounds(frame, needsSync), QString::fromStdString(item->displayName()));
    if (needsSync) {
        drawNeedsSyncBadge(*painter, NodeItemBrowserCellHelper::pendingSyncRectForBounds(frame));
    }
    const std::string supplementary = item->supplementaryText();
    if (!supplementary.empty()) {
        painter->setFont(contentCellFont(11));
        painter->setPen(colours.supplementary);
        drawElided(*painter,
                   helper.supplementaryRectForBounds(ContentCells::shortenedForSupplementary(frame), needsSync),
                   QString::fromStdString(supplementary));
    }
    painter->restore();
}

MainMenuCell::MainMenuCell(ContentCells::ItemLookup lookup, QObject* parent)
    : QStyledItemDelegate(parent), lookup_(std::move(lookup))
{
}

QSize MainMenuCell::sizeHint(const QStyleOptionViewItem&, const QModelIndex& index) const
{
    const auto item = lookup_ ? lookup_(index) : nullptr;
    // A row without an item gets the ordinary height of 44, not the header's 32.
    const bool header = item && item->showsInMenu();
    return {-1, header ? ContentCells::kMainMenuHeaderHeight : ContentCells::kMainMenuRowHeight};
}

void MainMenuCell::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    const auto item = lookup_ ? lookup_(index) : nullptr;
    if (!item) {
        return;
    }
    const QRectF frame(option.rect);
    // The background spans the whole control, so an indented row has no bare strip at its left. A
    // row at x 20 in a control 200 wide is still filled from 0 to 200. Without a widget, the row's
    // own rectangle stands in.
    const QRectF control = option.widget ? QRectF(option.widget->rect()) : frame;
    const QRectF background(control.x(), frame.y(), control.width(), frame.height());
    const bool header = item->showsInMenu();
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    // Headers are tested first, so a selected header looks like any other. A plain row that is not
    // selected fills nothing and shows whatever lies behind it.
    if (header) {
        QLinearGradient shade(background.topLeft(), background.bottomLeft());
        shade.setColorAt(0, QColor(0x4a, 0x4f, 0x57));
        shade.setColorAt(1, QColor(0x33, 0x37, 0x3d));
        painter->fillRect(background, shade);
    } else if (option.state & QStyle::State_Selected) {
        QLinearGradient shade(background.topLeft(), background.bottomLeft());
        shade.setColorAt(0, QColor(0x3d, 0x7b, 0xc4));
        shade.setColorAt(1, QColor(0x2a, 0x5d, 0x9e));
        painter->fillRect(background, shade);
    }
    auto row = std::make_shared<PaintedRowCell>(item, 64);
    MainMenuCellHelper helper(row, item);
    painter->setRenderHint(QPainter::SmoothPixmapTransform);
    helper.drawIconWithFrame(*painter, frame);

    // A black shadow one point left and one up (y-down) under the text.
    const auto shadowed = [&](const QRectF& rect, const QString& text, const QColor& colour) {
        // The shadow has to be drawn first, or it would cover the text. Both passes use the same
        // rectangle size and font, so both are shortened at the same character.
        painter->setPen(Qt::black);
        drawElided(*painter, rect.translated(ContentCells::shadowOffsetDown({-1, 1})), text);
        painter->setPen(colour);
        drawElided(*painter, rect, text);
    };
    painter->setFont(contentCellFont(header ? 13 : 11));
    QRectF title = helper.titleRectForBounds(frame, false);
    const bool editButton = item->shouldShowEditButton();
    if (editButton) {
        // Ends the title 4 points before the button: with the button at x 150 the title stops at
        // 146 or earlier. Taking the smaller value means a title that already ends sooner is never
        // widened.
        title.setRight(std::min(title.right(), ContentCells::editButtonRect(frame, control).left() - 4));
    }
    shadowed(title, QString::fromStdString(item->displayName()), Qt::white);
    const std::string supplementary = item->supplementaryText();
    if (!supplementary.empty() && !header) {
        painter->setFont(contentCellFont(11));
        shadowed(helper.supplementaryRectForBounds(frame, false), QString::fromStdString(supplementary),
                 QColor(Qt::lightGray));
    }
    if (editButton) {
        const bool hover = item->mouseHoverOver();
        const QColor label = QColor::fromRgbF(hover ? 0.7f : 0.5f, hover ? 0.7f : 0.5f, hover ? 0.7f : 0.5f);
        const double line = hover ? 0.4 : 0.3;
        const QColor highlight = QColor::fromRgbF(line, line, line);
        const QColor outline = QColor::fromRgbF(0.1f, 0.1f, 0.1f);
        const QRectF button = ContentCells::editButtonRect(frame, control);
        QPainterPath shape;
        // The half-point inset centres the one-point stroke on pixels, so its straight edges stay
        // sharp under antialiasing.
        shape.addRoundedRect(button.adjusted(0.5, 0.5, -0.5, -0.5), 5, 5);
        painter->setBrush(Qt::NoBrush);
        painter->setPen(outline);
        painter->drawPath(shape);
        painter->setPen(highlight);
        // The lighter copy, one point right and down and drawn over the dark outline, gives the
        // engraved edge.
        painter->drawPath(shape.translated(1, 1));
        painter->setFont(contentCellFont(10));
        const QString text = QStringLiteral("Edit");
        // Centred, so that a wider font than the one the offsets were
        // made for is not cut off; black one point right of the label.
        painter->setPen(Qt::black);
        painter->drawText(button.translated(1, -1), Qt::AlignCenter, text);
        painter->setPen(label);
        painter->drawText(button, Qt::AlignCenter, text);
    }
    painter->restore();
}
