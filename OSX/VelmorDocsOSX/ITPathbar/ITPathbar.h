#pragma once

// The path bar over the content: one painted segment per item of the shown
// place ("Home" first, with no item), a separator at the left of every
// segment but the first, the segment under the mouse highlighted, and a
// click reporting the segment's position. A path longer than the bar has
// its titles elided in the middle, the last one's kept whole while the
// others can give way.

#include <QtCore/QRectF>
#include <QtGui/QColor>
#include <QtWidgets/QWidget>

#include <functional>
#include <memory>
#include <vector>

namespace Pontrel {
class NodeItem;
}
namespace Halvik {
class SubscriptionBase;
}

class ITPathbarComponentCell {
public:
    ITPathbarComponentCell(QString title, std::shared_ptr<Pontrel::NodeItem> item)
        : title_(std::move(title)), nodeItem_(std::move(item))
    {
    }
    ~ITPathbarComponentCell();
    ITPathbarComponentCell(const ITPathbarComponentCell&) = delete;
    ITPathbarComponentCell& operator=(const ITPathbarComponentCell&) = delete;
    const QString& title() const { return title_; }
    void setTitle(QString title) { title_ = std::move(title); }
    // The subscription to the item's changes, ended with the cell.
    void setWatch(std::shared_ptr<Halvik::SubscriptionBase> watch) { watch_ = std::move(watch); }
    const std::shared_ptr<Pontrel::NodeItem>& nodeItem() const { return nodeItem_; }
    void setNodeItem(std::shared_ptr<Pontrel::NodeItem> item) { nodeItem_ = std::move(item); }
    bool isHighlighted() const { return highlighted_; }
    void setHighlighted(bool highlighted) { highlighted_ = highlighted; }

private:
    QString title_;
    std::shared_ptr<Pontrel::NodeItem> nodeItem_;
    std::shared_ptr<Halvik::SubscriptionBase> watch_;
    bool highlighted_ = false;
};

namespace ITPathbarCell {

constexpr double kOverlap = 12;
constexpr double kTextPadding = 10;
constexpr double kSeparatorWidth = 14;

// The segments' frames, left to right, for their text widths: each the text
// plus 10 wide, each after the first starting 12 before the previous end.
std::vector<QRectF> segmentFrames(const std::vector<double>& textWidths, double height);
// The text widths the segments get in a bar of the width: their own when
// all fit; else the earlier ones cut alike down to the shortest that still
// reads (none below the minimum or its own width), and the last whole as
// far as the rest leaves room for it.
std::vector<double> fittedTextWidths(const std::vector<double>& textWidths, double barWidth, double minimumText);
// Where the title goes in a segment: 10 points in, centred vertically.
QRectF titleRect(const QRectF& frame, double textHeight);
// The three one-pixel lines across the bar, top to bottom, with colours.
struct Line {
    QRectF rect;
    QColor colour;
};
std::vector<Line> borderLines(const QRectF& bar);
double separatorOpacity(bool activeWindow);
// Unhovered text: dark grey in the active window, the disabled colour else.
QColor textColour(bool activeWindow, bool highlighted, const QPalette& palette);

} // namespace ITPathbarCell

class ITPathbar : public QWidget {
public:
    using Cells = std::vector<std::shared_ptr<ITPathbarComponentCell>>;

    explicit ITPathbar(QWidget* parent = nullptr);

    void addItemWithTitle(const QString& title, std::shared_ptr<Pontrel::NodeItem> item);
    void insertItemWithTitle(const QString& title, int index, std::shared_ptr<Pontrel::NodeItem> item);
    void removeItemAtIndex(int index);
    void removeLastItem();
    void clear();
    int indexOfCell(const ITPathbarComponentCell* cell) const;
    int pathSize() const { return static_cast<int>(cells_.size()); }
    Cells mutablePathComponentCells() const { return cells_; }
    std::shared_ptr<Pontrel::NodeItem> itemAt(int index) const;
    void pinHeight();
    // The highlighted segment's position, -1 for none.
    int highlightedIndex() const;
    void handleHover(const QPoint& point);
    int segmentAt(const QPoint& point) const;
    // As laid out in the bar's width.
    std::vector<QRectF> segmentFrames() const;
    // The titles as drawn: a segment given less room than its title needs
    // shows it elided in the middle.
    std::vector<QString> shownTitles() const;

    void setOnClick(std::function<void(int)> onClick) { onClick_ = std::move(onClick); }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return {0, 0}; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    std::vector<double> textWidths() const;

    Cells cells_;
    std::function<void(int)> onClick_;
};
