/*
 * Lays equal slots in one column, renders the pages near the viewport into a map of pictures and
 * paints from that map. The constructor fixes the slot size first, since the scroll ranges and the
 * page positions are computed from it. After that, scrolling and resizing both lead to
 * renderNearSight, which trims and fills the map; paintEvent only reads it.
 */
#include "OSX/VelmorDocsOSX/VelmorDocsOSX/Views/PdfPagesView.h"

#include <QtGui/QPainter>
#include <QtPdf/QPdfDocument>
#include <QtWidgets/QScrollBar>

#include <algorithm>
#include <climits>

namespace {

constexpr int kMaxSlotHeight = 4 * PdfPagesView::pageWidth;
// The pages whose heights decide the slot's.
constexpr int kMeasuredPages = 16;

// The page's size as large as fits in the slot, its shape kept; a page
// without a size fills the slot.
QSize fitted(QSizeF points, QSize slot)
{
    if (!(points.width() > 0) || !(points.height() > 0)) {
        return slot;
    }
    // The tighter side decides: 200 x 100 points in a 640 x 800 slot give min(3.2, 8) = 3.2, so
    // 640 x 320. The lower clamp keeps a very thin page at least one pixel wide.
    const double scale = std::min(slot.width() / points.width(), slot.height() / points.height());
    return {std::clamp(int(points.width() * scale), 1, slot.width()),
            std::clamp(int(points.height() * scale), 1, slot.height())};
}

} // namespace

PdfPagesView::PdfPagesView(std::unique_ptr<QPdfDocument> document, QWidget* parent)
    : QAbstractScrollArea(parent), document_(std::move(document))
{
    count_ = document_ ? std::max(0, document_->pageCount()) : 0;
    int height = 1;
    for (int page = 0; page < std::min(count_, kMeasuredPages); ++page) {
        const QSizeF points = document_->pagePointSize(page);
        if (points.width() > 0 && points.height() > 0) {
            const double drawn = points.height() * pageWidth / points.width();
            // The cap is applied while the height is still a double, so an extreme page shape
            // cannot overflow the conversion to int.
            height = std::max(height, int(std::min<double>(drawn, kMaxSlotHeight)));
        }
    }
    slot_ = QSize(pageWidth, height);
    // The desk the white pages lie on.
    viewport()->setBackgroundRole(QPalette::Dark);
    viewport()->setAutoFillBackground(true);
    verticalScrollBar()->setSingleStep(40);
    updateScrollBars();
    renderNearSight();
}

PdfPagesView::~PdfPagesView() = default;

QImage PdfPagesView::renderedPage(int page) const
{
    const auto found = rendered_.find(page);
    return found == rendered_.end() ? QImage() : found->second;
}

qint64 PdfPagesView::top(int page) const
{
    // With a slot height of 800 the stride is 812 and the tops are 12, 824 and 1636; top(count_)
    // is then the height of the whole content, last margin included.
    return margin + qint64(page) * (slot_.height() + margin);
}

std::pair<int, int> PdfPagesView::pagesInSight() const
{
    if (count_ == 0) {
        return {0, -1};
    }
    const qint64 stride = slot_.height() + margin;
    const qint64 from = verticalScrollBar()->value();
    const qint64 to = from + std::max(1, viewport()->height()) - 1;
    // A slot is in sight from its top to the end of the margin below it.
    const auto pageAt = [&](qint64 y) { return int(std::clamp<qint64>((y - margin) / stride, 0, count_ - 1)); };
    // With stride 812, value 820 and a viewport 600 high, from gives (820 - 12) / 812 = 0 and to =
    // 1419 gives 1, so pages 0 and 1 are in sight.
    return {pageAt(std::max<qint64>(from, margin)), pageAt(to)};
}

void PdfPagesView::scrollToPage(int page)
{
    if (page >= 0 && page < count_) {
        // The margin above the page stays visible; the scroll bar limits the value, so a page near
        // the end may stop lower down.
        verticalScrollBar()->setValue(int(std::min<qint64>(top(page) - margin, INT_MAX)));
    }
}

int PdfPagesView::left() const
{
    const int content = pageWidth + 2 * margin;
    if (viewport()->width() > content) {
        return (viewport()->width() - content) / 2 + margin;
    }
    return margin - horizontalScrollBar()->value();
}

void PdfPagesView::updateScrollBars()
{
    const int content = pageWidth + 2 * margin;
    horizontalScrollBar()->setRange(0, std::max(0, content - viewport()->width()));
    horizontalScrollBar()->setPageStep(viewport()->width());
    // Past INT_MAX pixels (most of a million pages) the rest is out of reach.
    const qint64 height = top(count_);
    verticalScrollBar()->setRange(0, int(std::clamp<qint64>(height - viewport()->height(), 0, INT_MAX)));
    verticalScrollBar()->setPageStep(viewport()->height());
}

void PdfPagesView::renderNearSight()
{
    const auto [first, last] = pagesInSight();
    if (last < first) {
        rendered_.clear();
        return;
    }
    // With pages 5 and 6 in sight of a long document, 2 to 9 are kept.
    const int from = std::max(0, first - pagesAhead);
    const int to = std::min(count_ - 1, last + pagesAhead);
    for (auto it = rendered_.begin(); it != rendered_.end();) {
        it = it->first < from || it->first > to ? rendered_.erase(it) : std::next(it);
    }
    for (int page = from; page <= to; ++page) {
        if (rendered_.count(page)) {
            continue;
        }
        // Pages render transparent; paper is white.
        const QSize size = fitted(document_->pagePointSize(page), slot_);
        QImage paper(size, QImage::Format_RGB32);
        paper.fill(Qt::white);
        // The temporary painter ends with this statement, before paper is moved into the map.
        QPainter(&paper).drawImage(0, 0, document_->render(page, size));
        rendered_.emplace(page, std::move(paper));
    }
}

void PdfPagesView::paintEvent(QPaintEvent*)
{
    QPainter painter(viewport());
    const qint64 scrolled = verticalScrollBar()->value();
    const auto [first, last] = pagesInSight();
    for (int page = first; page <= last; ++page) {
        const QPoint slot(left(), int(top(page) - scrolled));
        const auto found = rendered_.find(page);
        if (found == rendered_.end()) {
            painter.fillRect(QRect(slot, slot_), Qt::white);
            continue;
        }
        const QSize size = found->second.size();
        painter.drawImage(slot + QPoint((slot_.width() - size.width()) / 2, (slot_.height() - size.height()) / 2),
                          found->second);
    }
}

void PdfPagesView::resizeEvent(QResizeEvent* event)
{
    QAbstractScrollArea::resizeEvent(event);
    // A changed range can move the value and so render through scrollContentsBy; the call below
    // covers a resize that leaves the value alone.
    updateScrollBars();
    renderNearSight();
}

void PdfPagesView::scrollContentsBy(int, int)
{
    renderNearSight();
    viewport()->update();
}
