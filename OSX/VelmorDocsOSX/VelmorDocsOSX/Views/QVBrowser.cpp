#include "OSX/VelmorDocsOSX/VelmorDocsOSX/Views/QVBrowser.h"

#include "OSX/VelmorDocsOSX/VelmorDocsOSX/Model/NodeItemOSX.h"
#include "OSX/VelmorDocsOSX/VelmorDocsOSX/Model/NodeItemTreeDataSource.h"
#include "OSX/VelmorDocsOSX/VelmorDocsOSX/Util/NodeActionWrapperOSX.h"
#include "OSX/VelmorDocsOSX/VelmorDocsOSX/ViewControllers/EmptyNodeViewController.h"
#include "OSX/VelmorDocsOSX/VelmorDocsOSX/ViewControllers/LoadingNodeViewController.h"
#include "OSX/VelmorDocsOSX/VelmorDocsOSX/Views/QVNavigationCellHelper.h"

#include "Pontrel/ModelExtensions/NodeItem.h"

#include <QtCore/QItemSelectionModel>
#include <QtCore/QPropertyAnimation>
#include <QtGui/QContextMenuEvent>
#include <QtGui/QCursor>
#include <QtGui/QDrag>
#include <QtGui/QFocusEvent>
#include <QtGui/QKeyEvent>
#include <QtWidgets/QListView>
#include <QtWidgets/QMenu>
#include <QtWidgets/QScrollBar>
#include <QtWidgets/QStyle>

#include <algorithm>

// One column: the base handles a key first, then the browser's own keys.
class QVBrowserColumn : public QListView {
public:
    QVBrowserColumn(QVBrowser& browser, QWidget* parent) : QListView(parent), browser_(browser) {}

    // The initial width of the folder's column, given once when it is made.
    int initialWidth = 0;
    // The width it was placed at, then the last one seen.
    int knownWidth = 0;

    QSize sizeHint() const override
    {
        QSize hint = QListView::sizeHint();
        if (initialWidth > 0) {
            hint.setWidth(initialWidth);
        }
        return hint;
    }

protected:
    // The base's drag with the composed picture for several rows.
    void startDrag(Qt::DropActions supportedActions) override
    {
        QModelIndexList rows = selectedIndexes();
        if (rows.isEmpty() || !model()) {
            return;
        }
        QMimeData* data = model()->mimeData(rows);
        if (!data) {
            return;
        }
        QRect area;
        for (const QModelIndex& index : rows) {
            area |= visualRect(index);
        }
        const QPixmap standard = viewport()->grab(area);
        QPoint hotSpot = viewport()->mapFromGlobal(QCursor::pos()) - area.topLeft();
        auto* drag = new QDrag(this);
        drag->setMimeData(data);
        drag->setPixmap(NodeItemTreeDataSource::composedDragPixmap(standard, static_cast<int>(rows.size()), &hotSpot));
        drag->setHotSpot(hotSpot);
        drag->exec(supportedActions, Qt::CopyAction);
    }

    // The base makes the first row current when a column without one gets
    // the focus, which opens that folder's column and lists it: a column
    // browser opens a folder only when the user picks it.
    void focusInEvent(QFocusEvent* event) override
    {
        QAbstractScrollArea::focusInEvent(event);
        setAttribute(Qt::WA_InputMethodEnabled, false);
        viewport()->update();
    }

    // The base hands the browser's selection to the column that holds the
    // current row once its scroll to that column has ended.
    void setSelectionModel(QItemSelectionModel* selection) override
    {
        QListView::setSelectionModel(selection);
        if (selection && selection == browser_.selectionModel()) {
            browser_.columnSettled();
        }
    }

    void keyPressEvent(QKeyEvent* event) override
    {
        QListView::keyPressEvent(event);
        browser_.columnKeyPressed(this, event->key());
    }
    void contextMenuEvent(QContextMenuEvent* event) override
    {
        // From the keyboard, the column's row on the current path.
        QModelIndex row;
        if (event->reason() == QContextMenuEvent::Mouse) {
            row = indexAt(event->pos());
        } else if (const QModelIndex current = browser_.currentIndex(); current.parent() == rootIndex()) {
            row = current;
        }
        const QPoint at = event->reason() == QContextMenuEvent::Mouse || !row.isValid()
                              ? event->globalPos()
                              : viewport()->mapToGlobal(visualRect(row).center());
        browser_.columnContextMenu(this, row, at);
        event->accept();
    }

private:
    QVBrowser& browser_;
};

QVBrowser::QVBrowser(QWidget* parent) : QColumnView(parent)
{
    // Leaves get no preview column: an empty widget of no width stands in.
    preview_ = new QWidget(this);
    preview_->setFixedWidth(0);
    setPreviewWidget(preview_);
    // The base's column around it keeps a scroll bar's width and a list's
    // initial width: at no width, a selected document adds no empty column
    // for the scroll to bring into view.
    if (auto* previewColumn = qobject_cast<QAbstractScrollArea*>(preview_->parentWidget()->parentWidget())) {
        previewColumn->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        previewColumn->setFixedWidth(0);
    }
    setResizeGripsVisible(true);
    setSelectionMode(QAbstractItemView::SingleSelection);
    // The menu of an item comes from a browser-cell helper of it, which
    // owns the menu until the next one.
    menuProvider_ = [this](const std::shared_ptr<Pontrel::NodeItem>& item, QWidget*) {
        menuHelper_ = std::make_unique<NodeItemBrowserCellHelper>(nullptr, item);
        return menuHelper_->contextualMenu();
    };
    setDragEnabled(true);
    setAcceptDrops(true);
    setDropIndicatorShown(true);
}

QVBrowser::~QVBrowser() = default;

NodeItemTreeDataSource* QVBrowser::dataSource() const
{
    return qobject_cast<NodeItemTreeDataSource*>(model());
}

QAbstractItemView* QVBrowser::createColumn(const QModelIndex& rootIndex)
{
    auto* column = new QVBrowserColumn(*this, viewport());
    initializeColumn(column);
    column->setRootIndex(rootIndex);
    QPalette palette = column->palette();
    palette.setColor(QPalette::Base, Qt::white);
    column->setPalette(palette);
    column->setAutoFillBackground(true);
    if (NodeItemTreeDataSource* source = dataSource()) {
        column->initialWidth = static_cast<int>(source->initialWidthForFolder(source->itemAt(rootIndex)));
    }
    column->installEventFilter(this);
    made_.erase(std::remove_if(made_.begin(), made_.end(), [](const QPointer<QAbstractItemView>& view) { return !view; }),
                made_.end());
    made_.push_back(column);
    if (model() && model()->canFetchMore(rootIndex)) {
        model()->fetchMore(rootIndex);
    }
    highlightPath(column);
    return column;
}

bool QVBrowser::eventFilter(QObject* watched, QEvent* event)
{
    auto* column = dynamic_cast<QVBrowserColumn*>(watched);
    if (column && event->type() == QEvent::Resize) {
        const auto* resize = static_cast<QResizeEvent*>(event);
        const int width = resize->size().width();
        if (column->knownWidth == 0) {
            column->knownWidth = width;
            // The base sizes a new column by its position, as wide as the
            // last one made there for another folder: each folder's column
            // opens at its own width.
            if (column->initialWidth > 0 && width != column->initialWidth) {
                column->knownWidth = column->initialWidth;
                column->resize(column->initialWidth, column->height());
                layOutColumns();
            }
        } else if (width != column->knownWidth) {
            column->knownWidth = width;
            // The base moves columns but keeps their widths: a new width is
            // the user's.
            if (NodeItemTreeDataSource* source = dataSource()) {
                source->userResizedFolder(source->itemAt(column->rootIndex()), width);
            }
        }
        setFrameOfEmptyDisplay();
    }
    return QColumnView::eventFilter(watched, event);
}

// The columns follow the selection as the base builds them: the root's,
// then one per selected folder down to the current row, and the current
// row's own when it is not a leaf. Worked out from the model, since the base
// shows a new column only after its scroll animation.
std::vector<QModelIndex> QVBrowser::columnParents() const
{
    std::vector<QModelIndex> chain;
    const QModelIndex current = currentIndex();
    if (current.isValid() && model() && model()->hasChildren(current)) {
        chain.push_back(current);
    }
    for (QModelIndex at = current.isValid() ? current.parent() : QModelIndex(); at.isValid(); at = at.parent()) {
        chain.push_back(at);
    }
    chain.push_back(rootIndex());
    return {chain.rbegin(), chain.rend()};
}

QAbstractItemView* QVBrowser::viewForParent(const QModelIndex& parent) const
{
    // The newest: a column the base is closing may linger until deleted.
    for (auto at = made_.rbegin(); at != made_.rend(); ++at) {
        if (*at && (*at)->rootIndex() == parent) {
            return *at;
        }
    }
    return nullptr;
}

std::vector<QAbstractItemView*> QVBrowser::columns() const
{
    std::vector<QAbstractItemView*> shown;
    for (const QModelIndex& parent : columnParents()) {
        if (QAbstractItemView* view = viewForParent(parent)) {
            shown.push_back(view);
        }
    }
    return shown;
}

int QVBrowser::lastColumn() const
{
    return static_cast<int>(columnParents().size()) - 1;
}

int QVBrowser::columnOf(const QAbstractItemView* view) const
{
    if (!view) {
        return -1;
    }
    const auto parents = columnParents();
    for (std::size_t i = 0; i < parents.size(); ++i) {
        if (viewForParent(parents[i]) == view) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

int QVBrowser::selectedColumn() const
{
    const QModelIndex current = currentIndex();
    if (!current.isValid()) {
        return -1;
    }
    const auto parents = columnParents();
    const auto found = std::find(parents.begin(), parents.end(), current.parent());
    return found == parents.end() ? -1 : static_cast<int>(found - parents.begin());
}

bool QVBrowser::isSelectedOrLastColumn(const QAbstractItemView* view) const
{
    const int column = columnOf(view);
    return column >= 0 && (column == selectedColumn() || column == lastColumn());
}

QModelIndex QVBrowser::selectionIndexPath() const
{
    return currentIndex();
}

void QVBrowser::setSelectionIndexPath(const QModelIndex& index)
{
    // Selected as well as current, so the path to it is highlighted.
    selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect);
}

QModelIndex QVBrowser::parentForItemsInColumn(int column) const
{
    const auto parents = columnParents();
    if (column < 0 || column >= static_cast<int>(parents.size())) {
        return {};
    }
    return parents[static_cast<std::size_t>(column)];
}

void QVBrowser::reloadColumn(int column)
{
    if (QAbstractItemView* view = viewForParent(parentForItemsInColumn(column))) {
        view->viewport()->update();
    }
}

void QVBrowser::loadColumnZero()
{
    setRootIndex(QModelIndex());
}

QRect QVBrowser::frameOfColumn(int column) const
{
    if (column < 0 || column > lastColumn()) {
        return {};
    }
    const QAbstractItemView* view = viewForParent(parentForItemsInColumn(column));
    return view ? view->geometry() : QRect();
}

bool QVBrowser::showsEmptyDisplay() const
{
    return empty_ && !empty_->isHidden();
}

bool QVBrowser::showsLoadingDisplay() const
{
    return loading_ && !loading_->isHidden();
}

void QVBrowser::setDrawEmptyDisplay(bool draw)
{
    if (!draw) {
        if (empty_) {
            empty_->hide();
        }
        return;
    }
    if (loading_) {
        loading_->hide();
    }
    if (!empty_) {
        empty_ = new EmptyNodeViewController(viewport());
    }
    setFrameOfEmptyDisplay();
    empty_->show();
    empty_->raise();
}

void QVBrowser::setDrawLoadingDisplay(bool draw)
{
    if (!draw) {
        if (loading_) {
            loading_->hide();
        }
        return;
    }
    if (empty_) {
        empty_->hide();
    }
    if (!loading_) {
        loading_ = new LoadingNodeViewController(viewport());
    }
    loading_->setGeometry(frameOfColumn(lastColumn()));
    loading_->show();
    loading_->raise();
}

void QVBrowser::browseFailed(const QString& message)
{
    setDrawLoadingDisplay(true);
    loading_->displayErrorMessage(message);
}

void QVBrowser::setFrameOfEmptyDisplay()
{
    const QRect last = frameOfColumn(lastColumn());
    if (empty_) {
        empty_->setGeometry(last);
    }
    // The loading view too: made over a column the scroll then moves, it
    // would stand off the column, its message cut at the view's edge.
    if (loading_) {
        loading_->setGeometry(last);
    }
}

void QVBrowser::currentChanged(const QModelIndex& current, const QModelIndex& previous)
{
    QColumnView::currentChanged(current, previous);
    fitScrollToColumns();
    for (const QPointer<QAbstractItemView>& column : made_) {
        if (column) {
            highlightPath(column);
        }
    }
    noticeLastColumn();
}

// A column selects its row on the current path in a selection of its own:
// the base lets the first column share the browser's, whose selection is
// the current row alone, so that column would highlight nothing once a
// deeper row is current.
void QVBrowser::highlightPath(QAbstractItemView* column) const
{
    if (!model()) {
        return;
    }
    if (!column->selectionModel() || column->selectionModel() == selectionModel()) {
        column->setSelectionModel(new QItemSelectionModel(model(), column));
    }
    QModelIndex row = currentIndex();
    while (row.isValid() && row.parent() != column->rootIndex()) {
        row = row.parent();
    }
    if (row.isValid()) {
        column->selectionModel()->select(row, QItemSelectionModel::ClearAndSelect);
    } else {
        column->selectionModel()->clearSelection();
    }
}

// A reset model's rows are new ones, also where an index reads as the one
// seen before (the same item at the same row): the last column is noticed
// afresh, so its placeholder follows the new rows.
void QVBrowser::reset()
{
    QColumnView::reset();
    lastColumnSeen_ = -1;
    lastParentSeen_ = QModelIndex();
}

void QVBrowser::noticeLastColumn()
{
    const int last = lastColumn();
    const QModelIndex parent = parentForItemsInColumn(last);
    if (last == lastColumnSeen_ && parent == lastParentSeen_) {
        return;
    }
    lastColumnSeen_ = last;
    lastParentSeen_ = parent;
    if (NodeItemTreeDataSource* source = dataSource()) {
        source->browserDidChangeLastColumn();
    }
}

void QVBrowser::columnSettled()
{
    if (revealPosted_) {
        return;
    }
    revealPosted_ = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            revealPosted_ = false;
            revealLastColumn();
        },
        Qt::QueuedConnection);
}

// The base scrolls to show the current row's column and the one after it,
// but to the current one's left edge when that is not right of the view's:
// a first column's click leaves the new column cut at the right. The
// newest column is the one the user is about to work in.
void QVBrowser::revealLastColumn()
{
    fitScrollToColumns();
    const auto shown = columns();
    if (shown.empty() || !shown.back()->isVisible()) {
        return;
    }
    QScrollBar* across = horizontalScrollBar();
    const int target = std::clamp(across->value() + revealOffset(shown.back()->geometry(), viewport()->width()),
                                  across->minimum(), across->maximum());
    if (target == across->value()) {
        return;
    }
    const int duration = style()->styleHint(QStyle::SH_Widget_Animation_Duration, nullptr, this);
    if (duration <= 0) {
        across->setValue(target);
        return;
    }
    // Made for the one scroll: a later one on the same bar stops it.
    auto* reveal = new QPropertyAnimation(across, "value", this);
    reveal->setEasingCurve(QEasingCurve::InOutQuad);
    reveal->setDuration(duration);
    reveal->setEndValue(target);
    reveal->start(QAbstractAnimation::DeleteWhenStopped);
}

// The base keeps its scroll when columns close: back at a place whose
// columns fit, they would stay scrolled off the left edge, the first
// column's names cut and its selected row a bar with no text. The scroll
// reaches no further than the columns overhang the view.
void QVBrowser::fitScrollToColumns()
{
    const auto shown = columns();
    if (shown.empty()) {
        return;
    }
    QScrollBar* across = horizontalScrollBar();
    const int left = shown.front()->x();
    const int content = shown.back()->geometry().right() + 1 - left;
    const int hidden = std::max(0, content - viewport()->width());
    if (across->minimum() != 0 || across->maximum() != hidden) {
        across->setRange(0, hidden);
    }
    // A new place's first column is made at the view's left edge while the
    // bar may still hold the old place's scroll; the bar's fall to its new
    // range then moves that column right, out of sight. The columns start
    // where the bar says.
    if (const int drift = -across->value() - shown.front()->x(); drift != 0 && !isRightToLeft()) {
        QColumnView::scrollContentsBy(drift, 0);
    }
}

// The base's own layout: the columns side by side from the first, as wide
// as each is.
void QVBrowser::layOutColumns()
{
    QResizeEvent same(size(), size());
    QColumnView::resizeEvent(&same);
    fitScrollToColumns();
    setFrameOfEmptyDisplay();
}

int QVBrowser::revealOffset(const QRect& column, int viewportWidth)
{
    if (column.left() < 0) {
        return column.left();
    }
    const int overhang = column.left() + column.width() - viewportWidth;
    // One wider than the view shows its left edge.
    return overhang > 0 ? std::min(overhang, column.left()) : 0;
}

void QVBrowser::scrollContentsBy(int dx, int dy)
{
    QColumnView::scrollContentsBy(dx, dy);
    setFrameOfEmptyDisplay();
}

void QVBrowser::resizeEvent(QResizeEvent* event)
{
    // Widened while scrolled to the end, the base moves the columns right
    // by the whole gain, past the left edge when they now fit, and leaves
    // the bar short of them. The base lays them out for the size alone; the
    // bar then reaches no further than they overhang.
    QResizeEvent laidOut(event->size(), event->size());
    QColumnView::resizeEvent(&laidOut);
    fitScrollToColumns();
    if (NodeItemTreeDataSource* source = dataSource()) {
        source->viewResized();
    }
    // Made narrower, the base keeps the scroll and cuts the newest column
    // at the right.
    if (event->size().width() < event->oldSize().width()) {
        columnSettled();
    }
}

void QVBrowser::columnKeyPressed(QAbstractItemView*, int key)
{
    NodeItemTreeDataSource* source = dataSource();
    const QModelIndex current = currentIndex();
    if (!source || !current.isValid()) {
        return;
    }
    const auto item = source->itemAt(current);
    if (!item) {
        return;
    }
    if (key == Qt::Key_Space) {
        NodeItemOSX::openExternally(*item);
    } else if (key == Qt::Key_Return || key == Qt::Key_Enter) {
        // The entry says rename applies; the entry itself is the server
        // action, which has no name yet. The user action asks for one.
        const auto allowed = NodeActionWrapperOSX::getAllowedActionsForNodeItem(item);
        if (const auto offered = allowed.find("Rename"); offered != allowed.end() && offered->second) {
            if (const auto rename = NodeActionWrapperOSX::createRenameAction(item)) {
                rename->execute();
            }
        }
    }
}

QMenu* QVBrowser::menuForColumn(int column)
{
    NodeItemTreeDataSource* source = dataSource();
    if (!source || column <= 0 || !menuProvider_) {
        return nullptr;
    }
    const QModelIndex selected = parentForItemsInColumn(column);
    if (!selected.isValid()) {
        return nullptr;
    }
    const auto item = source->itemAt(selected);
    return item ? menuProvider_(item, this) : nullptr;
}

QMenu* QVBrowser::menuForRow(const QModelIndex& row)
{
    NodeItemTreeDataSource* source = dataSource();
    if (!source || !row.isValid() || !menuProvider_) {
        return nullptr;
    }
    // Chosen first, as a click would: the window's place and its menu
    // commands then name the same row as the menu.
    if (currentIndex() != row) {
        setSelectionIndexPath(row);
    }
    const auto item = source->itemAt(row);
    return item ? menuProvider_(item, this) : nullptr;
}

void QVBrowser::columnContextMenu(QAbstractItemView* column, const QModelIndex& row, const QPoint& globalPos)
{
    // A row has its own menu; the space below the rows has the menu of the
    // folder the column lists.
    QMenu* menu = row.isValid() ? menuForRow(row) : menuForColumn(columnOf(column));
    if (menu) {
        menu->popup(globalPos);
    }
}
