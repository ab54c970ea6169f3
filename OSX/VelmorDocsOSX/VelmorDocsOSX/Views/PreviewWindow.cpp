/*
 * Shows one previewed file in a tool window and ties both the file and the controller to the
 * window's visibility. Showing settles who is in control, then reloadData takes the first item
 * from the data source and present picks a view by MIME type; setShown puts that view in the stack
 * in place of the last one. Hiding ends control, deletes the view and then releases the item. The
 * installed controller is held weakly, but the one in charge is held strongly until its control
 * ends.
 */
#include "OSX/VelmorDocsOSX/VelmorDocsOSX/Views/PreviewWindow.h"

#include "OSX/VelmorDocsOSX/VelmorDocsOSX/Model/QVPreviewAdapter.h"
#include "OSX/VelmorDocsOSX/VelmorDocsOSX/Util/PreviewUtil.h"
#include "OSX/VelmorDocsOSX/VelmorDocsOSX/Views/PdfPagesView.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QMimeDatabase>
#include <QtCore/QUrl>
#include <QtGui/QAction>
#include <QtGui/QImageReader>
#include <QtGui/QKeySequence>
#include <QtPdf/QPdfDocument>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPlainTextEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QStackedWidget>
#include <QtWidgets/QTextBrowser>
#include <QtWidgets/QVBoxLayout>

namespace {

// Text past this is not shown: a preview, not an editor.
constexpr qint64 kMaxPreviewText = 4 * 1024 * 1024;

// A mail page: no script engine exists here, links are not followed and
// only files in the copy's own folder are loaded (no network, nothing else
// on the disk).
class ContainedBrowser : public QTextBrowser {
public:
    explicit ContainedBrowser(const QString& folder) : folder_(QDir(folder).canonicalPath())
    {
        setOpenLinks(false);
        setOpenExternalLinks(false);
    }

    QVariant loadResource(int type, const QUrl& name) override
    {
        if (!name.isRelative() && !name.isLocalFile()) {
            return {};
        }
        const QString local = name.isLocalFile() ? name.toLocalFile() : QDir(folder_).filePath(name.path());
        const QFileInfo info(local);
        if (!info.isFile() || info.canonicalFilePath().isEmpty() || info.dir().canonicalPath() != folder_) {
            return {};
        }
        return QTextBrowser::loadResource(type, QUrl::fromLocalFile(info.canonicalFilePath()));
    }

private:
    QString folder_;
};

QWidget* centred(QWidget* content)
{
    auto* scroll = new QScrollArea;
    // The scroll area takes ownership and sizes the widget by its hint here, so a label must have
    // its pixmap before this call.
    scroll->setWidget(content);
    scroll->setAlignment(Qt::AlignCenter);
    scroll->setFocusPolicy(Qt::NoFocus);
    return scroll;
}

} // namespace

PreviewWindow::PreviewWindow(QWidget* parent) : QWidget(parent, Qt::Tool)
{
    setWindowTitle(QStringLiteral("Preview"));
    resize(720, 560);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    area_ = new QStackedWidget;
    layout->addWidget(area_, 1);

    // The title stays whatever the controls' fate.
    auto* bar = new QWidget;
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(10, 6, 10, 6);
    title_ = new QLabel;
    title_->setTextFormat(Qt::PlainText);
    row->addWidget(title_, 1);
    auto* controls = new PreviewControlsView;
    auto* buttons = new QHBoxLayout(controls);
    buttons->setContentsMargins(0, 0, 0, 0);
    open_ = new QPushButton(tr("Open"));
    buttons->addWidget(open_);
    row->addWidget(controls);
    layout->addWidget(bar);
    setShown(new QWidget, "none");

    // Escape and the desktop's close keys put the window away, as the
    // preview toggle does; the overlay takes the keys, so a shortcut of the
    // window rather than a key handler.
    auto* closeAction = new QAction(this);
    QList<QKeySequence> closeKeys = QKeySequence::keyBindings(QKeySequence::Close);
    closeKeys.prepend(QKeySequence(Qt::Key_Escape));
    closeAction->setShortcuts(closeKeys);
    closeAction->setShortcutContext(Qt::WindowShortcut);
    connect(closeAction, &QAction::triggered, this, &QWidget::hide);
    addAction(closeAction);
}

PreviewWindow::~PreviewWindow()
{
    // Covers destruction while still shown: once the base destructor runs, this class's hideEvent
    // can no longer be reached. After a normal hide controlling_ is empty, so the end is not sent
    // twice.
    if (controlling_) {
        controlling_->endPreviewPanelControl(*this);
    }
}

QWidget* PreviewWindow::previewArea() const
{
    return area_;
}

void PreviewWindow::setController(std::weak_ptr<PreviewWindowController> controller)
{
    controller_ = std::move(controller);
    updateController();
}

void PreviewWindow::updateController()
{
    std::shared_ptr<PreviewWindowController> candidate = controller_.lock();
    // A controller that declines is treated like none, so one in charge that stops accepting goes
    // on to the ending below.
    if (candidate && !candidate->acceptsPreviewPanelControl(*this)) {
        candidate.reset();
    }
    if (candidate == controlling_) {
        return;
    }
    if (controlling_) {
        // Emptying the member before the callback means a nested updateController cannot send the
        // end twice; the local pointer keeps the controller alive during the call.
        std::shared_ptr<PreviewWindowController> ending = std::move(controlling_);
        ending->endPreviewPanelControl(*this);
    }
    if (candidate && isVisible()) {
        controlling_ = candidate;
        controlling_->beginPreviewPanelControl(*this);
    }
}

void PreviewWindow::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Control comes first, so a data source installed by the controller as it begins is the one
    // reloadData asks.
    updateController();
    reloadData();
}

void PreviewWindow::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    if (controlling_) {
        std::shared_ptr<PreviewWindowController> ending = std::move(controlling_);
        ending->endPreviewPanelControl(*this);
    }
    // The decrypted copy lives no longer than the window is shown: the
    // view that reads it goes first (at once, so none keeps it open), then
    // the item, whose release removes the copy. The next showing loads the
    // item again.
    while (area_->count() > 0) {
        QWidget* old = area_->widget(0);
        area_->removeWidget(old);
        delete old;
    }
    // The stack is already empty here, so setShown only adds the blank page; its own deleteLater
    // would have kept the old view until the event loop ran.
    setShown(new QWidget, "none");
    title_->clear();
    current_.reset();
}

void PreviewWindow::reloadData()
{
    std::shared_ptr<QVPreviewAdapter> item;
    // The locked source stays alive through both calls; a vanished source or a count of zero
    // leaves item null, which clears the title and shows the blank page.
    if (const auto source = dataSource_.lock(); source && source->numberOfPreviewItems(*this) > 0) {
        item = source->previewItemAtIndex(*this, 0);
    }
    // The new item's copy is made before the old one's goes.
    current_ = std::move(item);
    title_->setText(current_ ? QString::fromStdString(current_->previewItemTitle()) : QString());
    present(current_ ? QString::fromStdString(current_->previewItemURL()) : QString());
}

void PreviewWindow::setShown(QWidget* content, const char* kind)
{
    while (area_->count() > 0) {
        QWidget* old = area_->widget(0);
        // removeWidget does not delete the view; deleteLater waits for the event loop, so a view
        // whose own event led here is not destroyed under it.
        area_->removeWidget(old);
        old->deleteLater();
    }
    content->setFocusPolicy(Qt::NoFocus);
    area_->addWidget(content);
    // Only the pointer is kept, so kind must be a string literal or otherwise outlive its use
    // here.
    kind_ = kind;
}

void PreviewWindow::present(const QString& path)
{
    const QFileInfo info(path);
    if (path.isEmpty() || !info.isFile()) {
        setShown(new QWidget, "none");
        return;
    }
    const QMimeType type = QMimeDatabase().mimeTypeForFile(info);

    // Each viewer branch below returns only on success; a file that fails its own viewer goes on
    // to the later tests and at worst reaches the icon card, as a broken PDF does.
    QImageReader reader(path);
    reader.setAutoTransform(true);
    if (type.name().startsWith(QLatin1String("image/")) && reader.canRead()) {
        const QImage image = reader.read();
        if (!image.isNull()) {
            auto* label = new QLabel;
            label->setPixmap(QPixmap::fromImage(image));
            setShown(centred(label), "image");
            return;
        }
    }

    if (type.inherits(QStringLiteral("application/pdf"))) {
        auto document = std::make_unique<QPdfDocument>();
        // PdfPagesView expects at least one page, so an empty document is turned away here along
        // with one that fails to load.
        if (document->load(path) == QPdfDocument::Error::None && document->pageCount() > 0) {
            setShown(new PdfPagesView(std::move(document)), "pdf");
            return;
        }
    }

    // Tested before text/plain, which HTML inherits from in the MIME database; the other order
    // would show the page's source.
    if (type.inherits(QStringLiteral("text/html"))) {
        QFile file(path);
        if (file.open(QIODevice::ReadOnly)) {
            auto* browser = new ContainedBrowser(info.absolutePath());
            browser->setReadOnly(true);
            // The limit counts bytes, not characters: a 5 MiB file shows its first 4 MiB, and a
            // character split by the cut decodes to a replacement mark.
            browser->setHtml(QString::fromUtf8(file.read(kMaxPreviewText)));
            setShown(browser, "html");
            return;
        }
    }

    if (type.inherits(QStringLiteral("text/plain"))) {
        QFile file(path);
        if (file.open(QIODevice::ReadOnly)) {
            auto* text = new QPlainTextEdit;
            text->setReadOnly(true);
            text->setPlainText(QString::fromUtf8(file.read(kMaxPreviewText)));
            setShown(text, "text");
            return;
        }
    }

    auto* card = new QWidget;
    auto* column = new QVBoxLayout(card);
    column->addStretch();
    auto* icon = new QLabel;
    icon->setPixmap(QPixmap::fromImage(PreviewUtil::iconImageForFileAtPath(path, QSize(128, 128))));
    icon->setAlignment(Qt::AlignCenter);
    column->addWidget(icon);
    auto* name = new QLabel(info.fileName());
    name->setTextFormat(Qt::PlainText);
    name->setAlignment(Qt::AlignCenter);
    column->addWidget(name);
    column->addStretch();
    setShown(card, "icon");
}
