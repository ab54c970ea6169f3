/*
 * Builds the context menu for an item, works out where a row's icon and text go, and paints
 * outline rows with that layout. Helpers refer to both cell and item weakly, so whoever uses one
 * must keep both alive, and each method locks them afresh and copes with null. The library submenu
 * is filled in two stages: the menu is handed out with a placeholder, and an object subscribed to
 * the event bus replaces it when the fetch ends. Painting builds a short-lived cell and helper per
 * row, asks the helper for rectangles, then draws.
 */
#include "OSX/VelmorDocsOSX/VelmorDocsOSX/Views/QVNavigationCellHelper.h"

#include "OSX/VelmorDocsOSX/VelmorDocsOSX/Model/NodeItemOSX.h"
#include "OSX/VelmorDocsOSX/VelmorDocsOSX/Model/NodeItemOSXSharing.h"
#include "OSX/VelmorDocsOSX/VelmorDocsOSX/Util/ImageLoader.h"
#include "OSX/VelmorDocsOSX/VelmorDocsOSX/Util/NodeActionWrapperOSX.h"
#include "OSX/VelmorDocsOSX/VelmorDocsOSX/Views/NodeActionMenuItem.h"

#include "Keldar/Application.h"
#include "Keldar/Data/DataStore.h"
#include "Keldar/Data/DeviceLibraries.h"
#include "Ostrum/iOSImpl/EventBusIOS.h"

#include "Ostrum/Debug/Channel.h"
#include "Pontrel/ModelExtensions/NodeItem.h"

#include <QtCore/QPointer>
#include <QtGui/QFontDatabase>
#include <QtGui/QFontMetrics>
#include <QtGui/QIcon>
#include <QtGui/QPainter>
#include <QtWidgets/QApplication>
#include <QtWidgets/QMenu>
#include <QtWidgets/QStyle>

#include <boost/enable_shared_from_this.hpp>
#include <boost/make_shared.hpp>

#include <algorithm>
#include <cmath>

namespace {

// Text starts at the inset plus these two: with the browser cell's inset of 4, that is 4 + 30 + 4
// = 38 from the frame's left edge.
constexpr double IconSize = 30;
constexpr double IconGap = 4;

} // namespace

QVNavigationCellHelper::QVNavigationCellHelper(const std::shared_ptr<QVNavigationCell>& cell,
                                               const std::shared_ptr<Pontrel::NodeItem>& item)
    : cell_(cell), item_(item), suppText_(item ? item->supplementaryText() : std::string())
{
}

// The library submenu's filler: subscribed strongly on the main thread, so
// a submenu still open after its cell was set up anew is still filled; the
// first fetch-finished event fills the helper's current submenu and ends it.
class QVNavigationCellHelper::LibraryFetch : public boost::enable_shared_from_this<LibraryFetch> {
public:
    // Turns null when the menu is destroyed, so an event that arrives after that does nothing.
    QPointer<QMenu> menu;
    std::weak_ptr<Pontrel::NodeItem> item;

    void finished(const boost::shared_ptr<DeviceLibraryEvents::DeviceLibrariesFetchFinished>& event)
    {
        // Unsubscribing can drop the bus's reference, which may be the last one; this local keeps
        // the object alive until the method returns.
        const auto self = shared_from_this();
        EventBusIOS::sharedInstance().unsubscribe(this);
        if (!menu || menu->actions().size() < 3) {
            return;
        }
        // Relies on the order contextualMenu builds: new-library action at 0, separator at 1,
        // placeholder at 2. Anything inserted before the placeholder there must change this index
        // and the size check above.
        QAction* loading = menu->actions().at(2);
        if (!event->getSucceeded()) {
            loading->setText(QStringLiteral("Failed to load libraries"));
            return;
        }
        // Removing only detaches the action from the menu, so it is deleted separately. The
        // separator then stands last, ready for the entries appended below.
        menu->removeAction(loading);
        delete loading;
        const auto target = item.lock();
        for (const auto& action : NodeActionWrapperOSX::createAddToLibraryActionsForNode(target, true, false)) {
            addMenuItemIfViable(*menu, action);
        }
        const auto online = NodeActionWrapperOSX::createAddToLibraryActionsForNode(target, false, true);
        if (!online.empty()) {
            // If the first group added nothing, the separator from the original menu is still last
            // and no second one appears.
            addMenuSeparatorIfRequired(*menu);
            for (const auto& action : online) {
                addMenuItemIfViable(*menu, action);
            }
        }
    }
};

QVNavigationCellHelper::~QVNavigationCellHelper() = default;

bool QVNavigationCellHelper::subscribedToLibraryFetch() const
{
    return !fetch_.expired();
}

void QVNavigationCellHelper::addMenuItemIfViable(QMenu& menu, const std::shared_ptr<NodeActionWrapperOSX>& action)
{
    if (action && action->isReadyToOffer()) {
        menu.addAction(new NodeActionMenuItem(action, &menu));
    }
}

void QVNavigationCellHelper::addMenuSeparatorIfRequired(QMenu& menu)
{
    const auto actions = menu.actions();
    // An empty menu gets no separator and two never follow each other, so callers can ask for one
    // after every group, even when the group added nothing.
    if (!actions.isEmpty() && !actions.last()->isSeparator()) {
        menu.addSeparator();
    }
}

void QVNavigationCellHelper::removeLastSeparatorIfRequired(QMenu& menu)
{
    const auto actions = menu.actions();
    // Taking away one is enough, because addMenuSeparatorIfRequired never puts two in a row.
    if (!actions.isEmpty() && actions.last()->isSeparator()) {
        menu.removeAction(actions.last());
    }
}

void QVNavigationCellHelper::subscribeToLibraryFetch()
{
    // A subscription still waiting is reused and pointed at the newest submenu and item, so
    // repeated menu openings do not pile up subscribers on the bus.
    boost::shared_ptr<LibraryFetch> fetch = fetch_.lock();
    if (!fetch) {
        fetch = boost::make_shared<LibraryFetch>();
        EventBusIOS::sharedInstance().subscribe(typeid(DeviceLibraryEvents::DeviceLibrariesFetchFinished), fetch,
                                                &LibraryFetch::finished, false, true);
        fetch_ = fetch;
    }
    fetch->menu = addToLibraryMenu_;
    fetch->item = item_;
}

void QVNavigationCellHelper::fetchLibraries()
{
    if (const auto store = Application::sharedInstance().getDataStore()) {
        if (const auto libraries = store->getDeviceLibraries()) {
            libraries->updateLibraries();
        }
    }
}

QMenu* QVNavigationCellHelper::contextualMenu()
{
    using Wrapper = NodeActionWrapperOSX;
    const auto current = item();
    // Replacing the menu destroys the previous one with its submenus, so a pointer returned
    // earlier is invalid after the next call. The submenu pointer is cleared below for the same
    // reason.
    menu_ = std::make_unique<QMenu>(QStringLiteral("Contextual"));
    QMenu& menu = *menu_;
    addToLibraryMenu_ = nullptr;
    // Without an item the caller gets an empty menu, not null.
    if (!current) {
        return &menu;
    }
    addMenuItemIfViable(menu, Wrapper::createOpenExternallyAction(current));
    addMenuSeparatorIfRequired(menu);
    addMenuItemIfViable(menu, Wrapper::createPreviewAction(current));
    addMenuSeparatorIfRequired(menu);
    if (current->canEmail()) {
        // Owned by the contextual menu from here, also when left out.
        QMenu* share = NodeItemOSX::sharingMenu(*current);
        if (share) {
            // The flags are passed again because setParent with a parent alone resets them, and
            // the submenu would stop being a popup window.
            share->setParent(&menu, share->windowFlags());
        }
        if (share && !share->actions().isEmpty()) {
            share->setTitle(QStringLiteral("Share"));
            menu.addMenu(share);
            addMenuSeparatorIfRequired(menu);
        }
    }
    const auto newLibrary = Wrapper::createAddToNewLibraryActionForNode(current);
    // This check guards the whole submenu, so the new-library action takes position 0, which
    // LibraryFetch::finished counts on.
    if (newLibrary && newLibrary->isReadyToOffer()) {
        auto* libraries = new QMenu(QStringLiteral("Add to Library"), &menu);
        addMenuItemIfViable(*libraries, newLibrary);
        addMenuSeparatorIfRequired(*libraries);
        QAction* loading = libraries->addAction(QStringLiteral("Loading..."));
        loading->setEnabled(false);
        addToLibraryMenu_ = libraries;
        menu.addMenu(libraries);
        // Subscribing reads addToLibraryMenu_, so that is set first; the fetch starts last so that
        // an event sent while it runs still finds its subscriber.
        subscribeToLibraryFetch();
        fetchLibraries();
    }
    if (const auto parent = current->parent(); parent && parent->isLibrary()) {
        addMenuItemIfViable(menu, Wrapper::createRemoveFromLibraryActionForNode(current));
        addMenuSeparatorIfRequired(menu);
    }
    const auto one = Wrapper::getSelectedNodeAsArray(current);
    addMenuItemIfViable(menu, Wrapper::createDeleteAction(one));
    addMenuSeparatorIfRequired(menu);
    addMenuItemIfViable(menu, Wrapper::createCreateFolderAction(current));
    addMenuSeparatorIfRequired(menu);
    addMenuItemIfViable(menu, Wrapper::createRenameAction(current));
    addMenuSeparatorIfRequired(menu);
    addMenuItemIfViable(menu, Wrapper::createCutActionForNodes(one));
    addMenuItemIfViable(menu, Wrapper::createCopyActionForNodes(one));
    addMenuItemIfViable(menu, Wrapper::createPasteAction(current));
    // When cut, copy and paste are all left out, the separator of an earlier group would otherwise
    // end the menu.
    removeLastSeparatorIfRequired(menu);
    return &menu;
}

double QVNavigationCellHelper::titleVerticalInset()
{
    const auto current = item();
    if (!current) {
        return 0;
    }
    const double initial = titleVerticalInsertInitial();
    // Measuring also refreshes the cached supplementary text, which is why this method and
    // titleRectForBounds are not const. With the browser cell's initial 6, the result is 6 with a
    // second line, and 10 or 13 without one.
    suppText_ = current->supplementaryText();
    if (!suppText_.empty()) {
        return initial;
    }
    // One line alone sits lower.
    return initial + (current->showsInMenu() ? 4 : 7);
}

QRectF QVNavigationCellHelper::imageRectForBounds(const QRectF& frame) const
{
    // The inset counts from the left edge despite its name. Truncation keeps the vertical offset
    // whole: a height of 45 gives 7, not 7.5, and a height of 24 gives -3, so the icon overhangs
    // the row evenly.
    return {frame.x() + rightInsetSize(), frame.y() + std::trunc((frame.height() - IconSize) / 2), IconSize,
            IconSize};
}

QRectF QVNavigationCellHelper::titleRectForBounds(const QRectF& frame, bool needsSync)
{
    const double left = rightInsetSize() + IconSize + IconGap;
    // Room for the pending-sync badge on the right.
    const double k = needsSync ? 2 : 1;
    // For a browser cell 200 wide, the title gets 200 - 42 = 158, or 200 - 84 = 116 with the
    // badge. It then ends at 154, clear of the badge, which starts at 170.
    return {frame.x() + left, frame.y() + titleVerticalInset(), frame.width() - k * (left + 4), frame.height()};
}

QRectF QVNavigationCellHelper::supplementaryRectForBounds(const QRectF& frame, bool needsSync) const
{
    const double left = rightInsetSize() + IconSize + IconGap;
    const double k = needsSync ? 2 : 1;
    // Uses the same left edge and width as the title so that both lines align; only the vertical
    // inset differs.
    return {frame.x() + left, frame.y() + supplimentaryTextVerticalInset(), frame.width() - k * (left + 4),
            frame.height()};
}

QRectF QVNavigationCellHelper::pendingSyncRectForBounds(const QRectF& frame)
{
    return {frame.x() + frame.width() - 30, frame.y() + (frame.height() - 30) / 2 + 2, 24, 24};
}

void QVNavigationCellHelper::drawIconWithFrame(QPainter& painter, const QRectF& frame)
{
    const auto owner = cell();
    // Fetched again on every draw; if the cell is gone the image is null and neither icon nor
    // badge is drawn.
    image_ = owner ? owner->nodeIcon() : QImage();
    if (image_.isNull()) {
        return;
    }
    const QRectF target = imageRectForBounds(frame);
    painter.drawImage(target, image_);
    const auto current = item();
    if (current && current->shouldShowLockIcon()) {
        if (const auto badge = ImageLoader::transformedValue(std::string("nodeReadOnly"))) {
            // Drawn after the icon so that it lies on top, at its own size, 16 right of and 2
            // above the icon's top left corner.
            painter.drawImage(target.topLeft() + QPointF(16, -2), *badge);
        }
    }
}

QRectF OutlineViewCellHelper::outlineIconRect(const QRectF& imageRect, const QRectF& frame)
{
    const double x = frame.x();
    const double y = frame.y();
    const double h = frame.height();
    // Example: a frame at 0,0 of height 20 gives an image rectangle at 0,-5 of size 30, whose
    // bottom is 25. The icon lands at x 10, y 20 - 5 - 12.5 = 2.5, with size 15, which centres it
    // in the row.
    return {imageRect.x() / 2 + x / 2 + 10, y + h - 5 - (imageRect.bottom() - y) / 2, imageRect.width() / 2,
            imageRect.height() / 2};
}

void OutlineViewCellHelper::drawIconWithFrame(QPainter& painter, const QRectF& frame)
{
    const auto owner = cell();
    image_ = owner ? owner->nodeIcon() : QImage();
    if (image_.isNull()) {
        ZYR_WARN("OutlineViewCell", "{0}", "No image to draw!");
        return;
    }
    painter.drawImage(outlineIconRect(imageRectForBounds(frame), frame), image_);
}

PaintedRowCell::PaintedRowCell(std::shared_ptr<Pontrel::NodeItem> item, int iconSize)
    : item_(std::move(item)), iconSize_(iconSize)
{
}

QImage PaintedRowCell::nodeIcon()
{
    if (!item_) {
        return {};
    }
    const QIcon icon = NodeItemOSX::icon(*item_);
    // A null image tells the helpers there is nothing to draw.
    return icon.isNull() ? QImage() : icon.pixmap(iconSize_, iconSize_).toImage();
}

OutlineViewCell::OutlineViewCell(ItemLookup lookup, QObject* parent)
    : QStyledItemDelegate(parent), lookup_(std::move(lookup))
{
}

QColor OutlineViewCell::titleColor(const Pontrel::NodeItem&, bool selected) const
{
    // The item is ignored here; subclasses can override this to colour by item.
    return selected ? Qt::white : Qt::black;
}

QSize OutlineViewCell::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    QSize size = QStyledItemDelegate::sizeHint(option, index);
    QFont font = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    font.setPointSizeF(13);
    // The larger height wins: a font height of 16 asks for 22, so a base hint of 18 grows to 22
    // while one of 30 stays.
    size.setHeight(std::max(size.height(), QFontMetrics(font).height() + 6));
    return size;
}

void OutlineViewCell::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    const auto item = lookup_ ? lookup_(index) : nullptr;
    // Other columns, and rows for which the lookup is empty or finds no item, get the standard
    // painting.
    if (!item || index.column() != 0) {
        QStyledItemDelegate::paint(painter, option, index);
        return;
    }
    const bool selected = option.state & QStyle::State_Selected;
    if (selected) {
        painter->fillRect(option.rect, option.palette.highlight());
    }
    // Held in a local because the helper keeps only a weak reference; a temporary would be gone
    // before the icon is drawn.
    auto row = std::make_shared<PaintedRowCell>(item, 32);
    OutlineViewCellHelper helper(row, item);
    const QRectF frame(option.rect);
    painter->save();
    painter->setRenderHint(QPainter::SmoothPixmapTransform);
    helper.drawIconWithFrame(*painter, frame);
    QFont font = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    font.setPointSizeF(13);
    // Must be set before the title is elided below, since the painter's metrics follow its current
    // font.
    painter->setFont(font);
    painter->setPen(titleColor(*item, selected));
    // The outline helper has no insets, so a frame 200 wide leaves 200 - 38 = 162 for text, and
    // the rectangle spans the row's full height, letting the alignment flag centre the line.
    const QRectF title = helper.titleRectForBounds(frame, false);
    const QString text = painter->fontMetrics().elidedText(QString::fromStdString(item->displayName()),
                                                            Qt::ElideRight, static_cast<int>(title.width()));
    painter->drawText(title, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, text);
    painter->restore();
}
