#pragma once

// The shared layout of the browser, menu and outline cells: where a row's
// icon, title, supplementary line and pending-sync badge go within its
// frame, and the icon's drawing. Qt's views are y-down, so the rectangles
// hold as they are, with no flip.

#include <QtCore/QRectF>
#include <QtGui/QColor>
#include <QtGui/QImage>
#include <QtWidgets/QStyledItemDelegate>

#include <boost/weak_ptr.hpp>

#include <functional>
#include <memory>
#include <string>

class NodeActionWrapperOSX;
class QMenu;
class QPainter;

namespace Pontrel {
class NodeItem;
}

// What the three cells offer their helper.
class QVNavigationCell {
public:
    virtual ~QVNavigationCell() = default;
    virtual void initialize() = 0;
    virtual QImage nodeIcon() = 0;
    virtual std::shared_ptr<Pontrel::NodeItem> item() const = 0;
    virtual void setItem(const std::shared_ptr<Pontrel::NodeItem>& item) = 0;
};

// The row a delegate paints, as its helper's cell: the item's icon at the
// size asked for.
class PaintedRowCell : public QVNavigationCell {
public:
    PaintedRowCell(std::shared_ptr<Pontrel::NodeItem> item, int iconSize);
    void initialize() override {}
    QImage nodeIcon() override;
    std::shared_ptr<Pontrel::NodeItem> item() const override { return item_; }
    void setItem(const std::shared_ptr<Pontrel::NodeItem>& item) override { item_ = item; }

private:
    std::shared_ptr<Pontrel::NodeItem> item_;
    int iconSize_;
};

class QVNavigationCellHelper {
public:
    QVNavigationCellHelper(const std::shared_ptr<QVNavigationCell>& cell,
                           const std::shared_ptr<Pontrel::NodeItem>& item);
    virtual ~QVNavigationCellHelper();

    virtual double rightInsetSize() const { return 0; }
    virtual double titleVerticalInsertInitial() const { return 0; }
    virtual double supplimentaryTextVerticalInset() const { return 0; }

    virtual double titleVerticalInset();
    QRectF imageRectForBounds(const QRectF& frame) const;
    QRectF titleRectForBounds(const QRectF& frame, bool needsSync);
    QRectF supplementaryRectForBounds(const QRectF& frame, bool needsSync) const;
    static QRectF pendingSyncRectForBounds(const QRectF& frame);
    // The cell's icon scaled into the image rectangle, with the read-only
    // badge when the item shows the lock.
    virtual void drawIconWithFrame(QPainter& painter, const QRectF& frame);

    // The node-action menu of the item, new on every call (the helper
    // keeps the last); its library submenu fills in when the libraries'
    // fetch ends.
    QMenu* contextualMenu();
    QMenu* addToLibraryMenu() const { return addToLibraryMenu_; }
    bool subscribedToLibraryFetch() const;
    static void addMenuItemIfViable(QMenu& menu, const std::shared_ptr<NodeActionWrapperOSX>& action);
    static void addMenuSeparatorIfRequired(QMenu& menu);
    static void removeLastSeparatorIfRequired(QMenu& menu);

    std::shared_ptr<QVNavigationCell> cell() const { return cell_.lock(); }
    void setCell(const std::shared_ptr<QVNavigationCell>& cell) { cell_ = cell; }
    std::shared_ptr<Pontrel::NodeItem> item() const { return item_.lock(); }
    const QImage& image() const { return image_; }
    const std::string& suppText() const { return suppText_; }

protected:
    class LibraryFetch;
    void subscribeToLibraryFetch();
    void fetchLibraries();

    std::weak_ptr<QVNavigationCell> cell_;
    std::unique_ptr<QMenu> menu_;
    QMenu* addToLibraryMenu_ = nullptr;
    // Held by the event bus while subscribed.
    boost::weak_ptr<LibraryFetch> fetch_;
    std::weak_ptr<Pontrel::NodeItem> item_;
    QImage image_;
    std::string suppText_;
};

class NodeItemBrowserCellHelper : public QVNavigationCellHelper {
public:
    using QVNavigationCellHelper::QVNavigationCellHelper;
    double rightInsetSize() const override { return 4; }
    double titleVerticalInsertInitial() const override { return 6; }
    double supplimentaryTextVerticalInset() const override { return 24; }
};

class MainMenuCellHelper : public QVNavigationCellHelper {
public:
    using QVNavigationCellHelper::QVNavigationCellHelper;
    double rightInsetSize() const override { return 14; }
    double titleVerticalInsertInitial() const override { return 8; }
    double supplimentaryTextVerticalInset() const override { return 22; }
};

class OutlineViewCellHelper : public QVNavigationCellHelper {
public:
    using QVNavigationCellHelper::QVNavigationCellHelper;
    double titleVerticalInset() override { return 0; }
    // Half size, 10 points in from the frame's left edge, no badge.
    static QRectF outlineIconRect(const QRectF& imageRect, const QRectF& frame);
    void drawIconWithFrame(QPainter& painter, const QRectF& frame) override;
};

// The outline's name column: icon, then the title in the 13-point system
// font, black (white when selected), one line elided at the end.
class OutlineViewCell : public QStyledItemDelegate {
public:
    using ItemLookup = std::function<std::shared_ptr<Pontrel::NodeItem>(const QModelIndex&)>;

    OutlineViewCell(ItemLookup lookup, QObject* parent = nullptr);

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    // As high as the title's text, with room about it.
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    bool contextMenuEnabled() const { return contextMenuEnabled_; }
    void setContextMenuEnabled(bool enabled) { contextMenuEnabled_ = enabled; }

protected:
    // The title's colour for the row's item.
    virtual QColor titleColor(const Pontrel::NodeItem& item, bool selected) const;

private:
    ItemLookup lookup_;
    bool contextMenuEnabled_ = true;
};
