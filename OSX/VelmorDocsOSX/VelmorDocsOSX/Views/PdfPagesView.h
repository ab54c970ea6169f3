#pragma once
// PdfPagesView: a PDF's pages one under another on white paper, in a
// scroll area that renders only the pages in sight and a few past them on
// either side. A page's picture is made when it comes that near and dropped
// when it leaves, so what the view keeps is bounded by its own height, not
// by the document's page count: a small file of many thousands of pages
// costs the pictures of the few shown.
//
// Every page has a slot of one size: the preview's width, as tall as the
// tallest of the first pages at that width (at most four times the width).
// A page is drawn into its slot, as large as fits, centred. So the layout
// needs no page's size but those of the first few and of the pages drawn
// (asking a page's size makes the PDF reader keep that page's dictionary).
//
// Threads: the GUI thread only.

// Threads: the GUI thread only.

#include <QtGui/QImage>
#include <QtWidgets/QAbstractScrollArea>

#include <map>
#include <memory>

class QPdfDocument;

class PdfPagesView : public QAbstractScrollArea {
    Q_OBJECT
public:
    // The width of a page's slot, the margin around the slots, and how
    // many pages past those in sight are kept rendered each way.
    static constexpr int pageWidth = 640;
    static constexpr int margin = 12;
    static constexpr int pagesAhead = 3;

    // Takes a loaded document with at least one page.
    explicit PdfPagesView(std::unique_ptr<QPdfDocument> document, QWidget* parent = nullptr);
    ~PdfPagesView() override;

    int pageCount() const { return count_; }
    // The page's picture as kept now; null while it is not rendered.
    QImage renderedPage(int page) const;
    int renderedPageCount() const { return static_cast<int>(rendered_.size()); }
    // The first and last page the viewport shows now.
    std::pair<int, int> pagesInSight() const;
    // Brings the page's top to the top of the viewport.
    void scrollToPage(int page);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;

private:
    void updateScrollBars();
    // Renders the pages near those in sight and drops the others.
    void renderNearSight();
    qint64 top(int page) const;
    int left() const;

    std::unique_ptr<QPdfDocument> document_;
    int count_ = 0;
    QSize slot_;
    std::map<int, QImage> rendered_;
};
