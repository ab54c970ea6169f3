/*
 * Lays out, paints and hit-tests a row of overlapping titled segments in a Qt widget. The layout
 * is not stored: painting, hover and clicks derive it afresh from the titles, font and width, so
 * what is drawn and what is hit agree and a resize needs no invalidation. Titles are measured,
 * fitted to the bar, then turned into frames and elided texts. The shared state is the cell list
 * with its titles, items and highlights; code that changes it must ask for a repaint itself.
 */
#include "OSX/VelmorDocsOSX/ITPathbar/ITPathbar.h"

#include "Pontrel/ModelExtensions/NodeItem.h"

#include <QtCore/QPointer>
#include <QtGui/QEnterEvent>
#include <QtGui/QMouseEvent>
#include <QtGui/QPainter>
#include <QtGui/QPainterPath>

#include <algorithm>
#include <cmath>

// Cells are shared, so this runs when the last owner lets go, which can be after the removal from
// the bar if a caller still holds a copy of the list.
ITPathbarComponentCell::~ITPathbarComponentCell()
{
    if (watch_) {
        watch_->unsubscribe();
    }
}

namespace ITPathbarCell {

// Texts of 10 and 40 give frames 32 and 62 wide at x 0 and 20, ending at 82: the texts, 10 for
// each, and one overlap of 12.
std::vector<QRectF> segmentFrames(const std::vector<double>& textWidths, double height)
{
    std::vector<QRectF> frames;
    double x = 0;
    for (const double text : textWidths) {
        const double width = text + kTextPadding + kOverlap;
        frames.emplace_back(x, 0, width, height);
        x += width - kOverlap;
    }
    return frames;
}

// The result can still be too wide for a very narrow bar, since no title goes below the smaller of
// its own width and the minimum.
std::vector<double> fittedTextWidths(const std::vector<double>& textWidths, double barWidth, double minimumText)
{
    std::vector<double> fitted = textWidths;
    if (fitted.empty()) {
        return fitted;
    }
    // The frames take the texts plus 10 each and the last's overlap.
    const double room = barWidth - double(fitted.size()) * kTextPadding - kOverlap;
    double total = 0;
    for (const double width : fitted) {
        total += width;
    }
    if (total <= room) {
        return fitted;
    }
    const std::size_t earlier = fitted.size() - 1;
    double floors = 0;
    for (std::size_t i = 0; i < earlier; ++i) {
        floors += std::min(fitted[i], minimumText);
    }
    const double last = fitted.back();
    // With texts 80, 90 and 200, a bar of 182 and a minimum of 30, the room is 140 and the floors
    // are 60, so the last gets 80. A lone title that is too wide also ends here, so the code below
    // has at least one earlier title.
    if (floors + last > room) {
        // Even the earlier ones at their shortest leave the last too little.
        for (std::size_t i = 0; i < earlier; ++i) {
            fitted[i] = std::min(fitted[i], minimumText);
        }
        fitted.back() = std::max(std::min(last, minimumText), room - floors);
        return fitted;
    }
    // One cap for the earlier ones, the widest that fits: those narrower
    // than it keep their widths.
    std::vector<double> sorted(fitted.begin(), fitted.begin() + std::ptrdiff_t(earlier));
    std::sort(sorted.begin(), sorted.end());
    const double share = room - last;
    double below = 0;
    double cap = minimumText;
    // Ascending order lets a title narrower than its even share pass the surplus on to the wider
    // ones. For 20, 90 and 120 with a share of 180, the first offer is 60, so 20 stays; the next
    // is 160 / 2 = 80, which 90 exceeds, so the cap is 80.
    for (std::size_t i = 0; i < sorted.size(); ++i) {
        const double even = (share - below) / double(sorted.size() - i);
        if (even <= sorted[i]) {
            cap = std::max(minimumText, even);
            break;
        }
        below += sorted[i];
    }
    for (std::size_t i = 0; i < earlier; ++i) {
        fitted[i] = std::min(fitted[i], cap);
    }
    return fitted;
}

QRectF titleRect(const QRectF& frame, double textHeight)
{
    return {frame.x() + kTextPadding, frame.y() + (frame.height() - textHeight) / 2, frame.width() - kTextPadding,
            textHeight};
}

std::vector<Line> borderLines(const QRectF& bar)
{
    return {{QRectF(bar.x(), bar.y(), bar.width(), 1), QColor::fromRgbF(0, 0, 0, 0.25f)},
            {QRectF(bar.x(), bar.y() + 1, bar.width(), 1), QColor::fromRgbF(1, 1, 1, 0.35f)},
            {QRectF(bar.x(), bar.y() + bar.height() - 1, bar.width(), 1), QColor::fromRgbF(0, 0, 0, 0.6f)}};
}

double separatorOpacity(bool activeWindow)
{
    return activeWindow ? 1.0 : 0.6;
}

// The highlight wins over the window state: a hovered segment takes the active text colour even in
// an inactive window.
QColor textColour(bool activeWindow, bool highlighted, const QPalette& palette)
{
    if (highlighted) {
        return palette.color(QPalette::Active, QPalette::ButtonText);
    }
    return activeWindow ? QColor::fromRgbF(0.2f, 0.2f, 0.2f) : palette.color(QPalette::Disabled, QPalette::ButtonText);
}

} // namespace ITPathbarCell

ITPathbar::ITPathbar(QWidget* parent) : QWidget(parent)
{
    // Without tracking, Qt sends moves only while a button is held, and the highlight would not
    // follow a free mouse.
    setMouseTracking(true);
    setAcceptDrops(false);
    setFocusPolicy(Qt::NoFocus);
    setAttribute(Qt::WA_Hover);
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
}

void ITPathbar::addItemWithTitle(const QString& title, std::shared_ptr<Pontrel::NodeItem> item)
{
    insertItemWithTitle(title, pathSize(), std::move(item));
}

// An index outside the path is clamped, so -1 inserts first and a too large one appends. Cells are
// added nowhere else, so the list holds no null pointer.
void ITPathbar::insertItemWithTitle(const QString& title, int index, std::shared_ptr<Pontrel::NodeItem> item)
{
    index = std::clamp(index, 0, pathSize());
    const auto cell = std::make_shared<ITPathbarComponentCell>(title, item);
    if (item) {
        // The bar may be built before the item has re-read its node (a
        // rename shown again at once): the title follows the item's change.
        const QPointer<ITPathbar> bar(this);
        const std::weak_ptr<ITPathbarComponentCell> weakCell(cell);
        // The callback holds the cell weakly, since a strong pointer would let the subscription
        // keep its own owner alive, and the bar weakly, since it may be gone when a change
        // arrives. Comparing items skips a cell that has since been given another one.
        cell->setWatch(item->myselfUpdated->subscribeOnMain(
            [bar, weakCell](const std::shared_ptr<Pontrel::NodeItem>& changed) {
                const auto shown = weakCell.lock();
                if (bar && shown && shown->nodeItem() == changed) {
                    shown->setTitle(QString::fromStdString(changed->name()));
                    bar->update();
                }
            }));
    }
    cells_.insert(cells_.begin() + index, cell);
    update();
}

void ITPathbar::removeItemAtIndex(int index)
{
    if (index < 0 || index >= pathSize()) {
        return;
    }
    cells_.erase(cells_.begin() + index);
    update();
}

void ITPathbar::removeLastItem()
{
    if (!cells_.empty()) {
        cells_.pop_back();
        update();
    }
}

void ITPathbar::clear()
{
    cells_.clear();
    update();
}

int ITPathbar::indexOfCell(const ITPathbarComponentCell* cell) const
{
    for (std::size_t i = 0; i < cells_.size(); ++i) {
        if (cells_[i].get() == cell) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

// Null means either an index out of range or a segment without an item.
std::shared_ptr<Pontrel::NodeItem> ITPathbar::itemAt(int index) const
{
    return index >= 0 && index < pathSize() ? cells_[static_cast<std::size_t>(index)]->nodeItem() : nullptr;
}

// Fixes whatever height the widget has at the time of the call, so size the bar first.
void ITPathbar::pinHeight()
{
    setFixedHeight(height());
}

int ITPathbar::highlightedIndex() const
{
    for (std::size_t i = 0; i < cells_.size(); ++i) {
        if (cells_[i]->isHighlighted()) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

// Returns the widths after fitting, not the measured ones; frames and elided titles both start
// from them, which keeps the two in step.
std::vector<double> ITPathbar::textWidths() const
{
    std::vector<double> widths;
    const QFontMetricsF metrics(font());
    for (const auto& cell : cells_) {
        // Whole pixels up: a title measured a fraction short would elide.
        widths.push_back(std::ceil(metrics.horizontalAdvance(cell->title())));
    }
    // Short of that, a title keeps a few letters each side of the ellipsis.
    const double readable = std::ceil(metrics.horizontalAdvance(QStringLiteral("Mm\u2026mM")));
    return ITPathbarCell::fittedTextWidths(widths, width(), readable);
}

std::vector<QRectF> ITPathbar::segmentFrames() const
{
    return ITPathbarCell::segmentFrames(textWidths(), height());
}

std::vector<QString> ITPathbar::shownTitles() const
{
    std::vector<QString> titles;
    const QFontMetrics metrics(font());
    const std::vector<double> widths = textWidths();
    for (std::size_t i = 0; i < cells_.size(); ++i) {
        // The cast rounds down, so a fractional cap of 80.5 elides to 80 and the text stays within
        // its width.
        titles.push_back(metrics.elidedText(cells_[i]->title(), Qt::ElideMiddle, int(widths[i])));
    }
    return titles;
}

int ITPathbar::segmentAt(const QPoint& point) const
{
    if (!rect().contains(point)) {
        return -1;
    }
    const auto frames = segmentFrames();
    // A later segment lies over the overlap of the one before.
    for (int i = static_cast<int>(frames.size()) - 1; i >= 0; --i) {
        if (frames[static_cast<std::size_t>(i)].contains(point)) {
            return i;
        }
    }
    return -1;
}

void ITPathbar::handleHover(const QPoint& point)
{
    // A point outside the bar gives -1, which matches no cell, so the loop then clears every
    // highlight.
    const int under = segmentAt(point);
    for (std::size_t i = 0; i < cells_.size(); ++i) {
        cells_[i]->setHighlighted(static_cast<int>(i) == under);
    }
    update();
}

QSize ITPathbar::sizeHint() const
{
    return {-1, -1};
}

void ITPathbar::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    // Drawn by whether the window is active; Qt repaints on that only when
    // the palette's active and inactive colours differ.
    if (event->type() == QEvent::ActivationChange) {
        update();
    }
}

void ITPathbar::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const bool active = isActiveWindow();
    for (const auto& line : ITPathbarCell::borderLines(QRectF(rect()))) {
        painter.fillRect(line.rect, line.colour);
    }
    const auto frames = segmentFrames();
    const auto titles = shownTitles();
    const QFontMetricsF metrics(font());
    for (std::size_t i = 0; i < cells_.size(); ++i) {
        const QRectF frame = frames[i];
        if (i > 0) {
            // The separator: a light chevron over a dark one.
            painter.save();
            // Opacity and antialiasing must end with the restore below, or they would carry over
            // to the title and the later segments.
            painter.setOpacity(ITPathbarCell::separatorOpacity(active));
            painter.setRenderHint(QPainter::Antialiasing);
            const double mid = frame.height() / 2;
            QPainterPath chevron;
            chevron.moveTo(frame.x(), 2);
            // The tip lies 14 - 4 = 10 from the frame's left edge, just where the title begins.
            chevron.lineTo(frame.x() + ITPathbarCell::kSeparatorWidth - 4, mid);
            chevron.lineTo(frame.x(), frame.height() - 2);
            painter.setPen(QPen(QColor(0, 0, 0, 90), 1));
            painter.drawPath(chevron);
            painter.setPen(QPen(QColor(255, 255, 255, 160), 1));
            painter.drawPath(chevron.translated(1, 0));
            painter.restore();
        }
        const auto& cell = cells_[i];
        const QRectF title = ITPathbarCell::titleRect(frame, metrics.height());
        // The light copy, one pixel right and down, has to be drawn first so that the title lies
        // over it.
        painter.setPen(palette().color(active ? QPalette::Light : QPalette::Midlight));
        painter.drawText(title.translated(1, 1), Qt::AlignLeft | Qt::AlignVCenter, titles[i]);
        painter.setPen(ITPathbarCell::textColour(active, cell->isHighlighted(), palette()));
        painter.drawText(title, Qt::AlignLeft | Qt::AlignVCenter, titles[i]);
    }
}

void ITPathbar::mouseMoveEvent(QMouseEvent* event)
{
    handleHover(event->position().toPoint());
    QWidget::mouseMoveEvent(event);
}

void ITPathbar::enterEvent(QEnterEvent* event)
{
    handleHover(event->position().toPoint());
    QWidget::enterEvent(event);
}

void ITPathbar::leaveEvent(QEvent* event)
{
    handleHover(QPoint(-1, -1));
    QWidget::leaveEvent(event);
}

void ITPathbar::mousePressEvent(QMouseEvent* event)
{
    const int clicked = segmentAt(event->position().toPoint());
    // Any button counts, on the press rather than the release. The cells are not touched after the
    // call, so the callback may rebuild the path.
    if (clicked >= 0 && onClick_) {
        onClick_(clicked);
    }
    event->accept();
}
