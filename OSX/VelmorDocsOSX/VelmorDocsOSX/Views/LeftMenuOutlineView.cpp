/*
 * Gives the rows of a one-column tree a clickable edit area on top of ordinary row selection.
 * resetMouseRects stores the visible areas after the layout changes handled here, and the mouse
 * handlers look the pointer up in that list through areaAt instead of measuring again. hover keeps
 * the flag on one item at a time and sets the cursor to match. The item lookup has to be set
 * before areas can be found, and setting it does not rebuild them.
 */
#include "OSX/VelmorDocsOSX/VelmorDocsOSX/Views/LeftMenuOutlineView.h"

#include "OSX/VelmorDocsOSX/VelmorDocsOSX/Views/ContentCells.h"

#include "Pontrel/ModelExtensions/NodeItem.h"

#include <QtGui/QMouseEvent>
#include <QtWidgets/QHeaderView>
#include <QtWidgets/QScrollBar>

LeftMenuOutlineView::LeftMenuOutlineView(QWidget* parent) : QTreeView(parent)
{
    // Without tracking, moves would arrive only while a button is held, and the hover could not
    // follow the pointer.
    setMouseTracking(true);
    viewport()->setMouseTracking(true);
    setHeaderHidden(true);
    setRootIsDecorated(false);
    setIndentation(0);
    setFrameShape(QFrame::NoFrame);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setFocusPolicy(Qt::NoFocus);
    setExpandsOnDoubleClick(false);
    QPalette shade = palette();
    shade.setColor(QPalette::Base, QColor(0x26, 0x29, 0x2e));
    shade.setColor(QPalette::Window, QColor(0x26, 0x29, 0x2e));
    setPalette(shade);
    setAutoFillBackground(true);
    // Rows expanded or collapsed move the areas below them.
    connect(this, &QTreeView::expanded, this, [this] { resetMouseRects(); });
    connect(this, &QTreeView::collapsed, this, [this] { resetMouseRects(); });
}

void LeftMenuOutlineView::resetMouseRects()
{
    areas_.clear();
    if (!model() || !lookup_) {
        return;
    }
    const QRect visible = viewport()->rect();
    // Walks down from the row at the viewport's top and stops at the first one wholly below it, so
    // the cost follows the visible rows, not the size of the tree.
    for (QModelIndex index = indexAt(QPoint(0, 0)); index.isValid(); index = indexBelow(index)) {
        const QRect row = visualRect(index);
        if (row.top() > visible.bottom()) {
            break;
        }
        const auto item = lookup_(index);
        if (!item || !item->shouldShowEditButton()) {
            continue;
        }
        const QRect whole(QRectF(0, row.y(), visible.width(), row.height()).toRect());
        // A row cut by the viewport's edge keeps only the visible part of its area; one with
        // nothing left is not stored.
        const QRect area = ContentCells::activeRectForCellRect(whole).toRect() & visible;
        if (!area.isEmpty()) {
            areas_.push_back({QPersistentModelIndex(index), area});
        }
    }
}

const LeftMenuOutlineView::EditArea* LeftMenuOutlineView::areaAt(const QPoint& point) const
{
    for (const EditArea& area : areas_) {
        // The index is persistent, so an area whose row has been removed turns invalid and is
        // passed over until the next rebuild.
        if (area.index.isValid() && area.rect.contains(point)) {
            return &area;
        }
    }
    return nullptr;
}

void LeftMenuOutlineView::hover(const EditArea* area)
{
    const QModelIndex now = area ? QModelIndex(area->index) : QModelIndex();
    // Moves within one row's area end here, so flags and repaints are touched only on a change.
    if (now == QModelIndex(hoverIndex_)) {
        return;
    }
    if (hoverItem_) {
        hoverItem_->setMouseHoverOver(false);
        if (hoverIndex_.isValid()) {
            viewport()->update(visualRect(hoverIndex_));
        }
    }
    hoverIndex_ = now;
    hoverItem_ = now.isValid() && lookup_ ? lookup_(now) : nullptr;
    if (hoverItem_) {
        hoverItem_->setMouseHoverOver(true);
        viewport()->update(visualRect(now));
    }
    if (area) {
        viewport()->setCursor(Qt::PointingHandCursor);
    } else {
        viewport()->unsetCursor();
    }
}

void LeftMenuOutlineView::mouseMoveEvent(QMouseEvent* event)
{
    hover(areaAt(event->position().toPoint()));
    QTreeView::mouseMoveEvent(event);
}

void LeftMenuOutlineView::leaveEvent(QEvent* event)
{
    hover(nullptr);
    QTreeView::leaveEvent(event);
}

void LeftMenuOutlineView::mousePressEvent(QMouseEvent* event)
{
    const QPoint point = event->position().toPoint();
    const QModelIndex index = indexAt(point);
    if (!index.isValid()) {
        // Below the last row: no selection change, no action.
        event->accept();
        return;
    }
    if (const EditArea* area = areaAt(point); area && QModelIndex(area->index) == index) {
        // Not passed to the base class, so the row is not selected; the press is consumed even
        // with no callback set.
        event->accept();
        if (editLibraries_) {
            editLibraries_();
        }
        return;
    }
    QTreeView::mousePressEvent(event);
}

void LeftMenuOutlineView::scrollContentsBy(int dx, int dy)
{
    QTreeView::scrollContentsBy(dx, dy);
    // Has to follow the base class, as the areas are measured from the rows' new positions.
    resetMouseRects();
}

void LeftMenuOutlineView::resizeEvent(QResizeEvent* event)
{
    QTreeView::resizeEvent(event);
    resetMouseRects();
}

void LeftMenuOutlineView::rowsInserted(const QModelIndex& parent, int start, int end)
{
    QTreeView::rowsInserted(parent, start, end);
    resetMouseRects();
}

void LeftMenuOutlineView::reset()
{
    QTreeView::reset();
    // One column across the whole pane (a reset forgets hidden columns):
    // the row's full width, its edit area included, belongs to the row.
    if (model()) {
        for (int column = 1; column < model()->columnCount(); ++column) {
            setColumnHidden(column, true);
        }
        if (model()->columnCount() > 0) {
            header()->setSectionResizeMode(0, QHeaderView::Stretch);
        }
    }
    // Indexes from before a reset no longer hold, so the hover starts empty; the areas are
    // measured last, with the extra columns already hidden.
    hoverItem_.reset();
    hoverIndex_ = QPersistentModelIndex();
    resetMouseRects();
}
