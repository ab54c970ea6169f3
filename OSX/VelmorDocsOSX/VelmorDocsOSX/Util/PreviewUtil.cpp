#include "OSX/VelmorDocsOSX/VelmorDocsOSX/Util/PreviewUtil.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QMetaObject>
#include <QtCore/QMimeDatabase>
#include <QtCore/QThread>
#include <QtGui/QIcon>
#include <QtGui/QImageReader>
#include <QtGui/QPainter>
#include <QtGui/QTextLayout>
#include <QtPdf/QPdfDocument>
#include <QtWidgets/QFileIconProvider>

#include <cmath>
#include <condition_variable>
#include <chrono>
#include <memory>
#include <mutex>

namespace {

// A text preview reads no more than this, whatever the file's size.
constexpr qint64 kTextPreviewBytes = 4096;
// The text's size on its page: a page that many lines high.
constexpr int kTextLinesPerPage = 18;

// The picture fitted into a transparent square of the side, centred.
QImage centredInSquare(const QImage& picture, int side)
{
    QImage square(side, side, QImage::Format_ARGB32_Premultiplied);
    square.fill(Qt::transparent);
    if (picture.isNull()) {
        return square;
    }
    const QImage fitted = picture.scaled(side, side, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    QPainter painter(&square);
    painter.drawImage((side - fitted.width()) / 2, (side - fitted.height()) / 2, fitted);
    return square;
}

QImage readImage(const QString& path, int side)
{
    QImageReader reader(path);
    if (!reader.canRead()) {
        return {};
    }
    // Decoded at the size needed when the format can, so a large picture
    // costs no full-size decode.
    const QSize original = reader.size();
    if (original.isValid() && reader.supportsOption(QImageIOHandler::ScaledSize)) {
        reader.setScaledSize(original.scaled(side, side, Qt::KeepAspectRatio));
    }
    const QImage picture = reader.read();
    return picture.isNull() ? QImage() : centredInSquare(picture, side);
}

QImage renderPdfFirstPage(const QString& path, int side)
{
    QPdfDocument document;
    if (document.load(path) != QPdfDocument::Error::None || document.pageCount() < 1) {
        return {};
    }
    const QSizeF points = document.pagePointSize(0);
    if (points.isEmpty()) {
        return {};
    }
    const QSize fitted = points.toSize().scaled(side, side, Qt::KeepAspectRatio);
    QImage page = document.render(0, fitted.expandedTo(QSize(1, 1)));
    if (page.isNull()) {
        return {};
    }
    // Pages are drawn transparent where nothing is printed.
    QImage paper(page.size(), QImage::Format_ARGB32_Premultiplied);
    paper.fill(Qt::white);
    QPainter(&paper).drawImage(0, 0, page);
    return centredInSquare(paper, side);
}

// The text's start as a page of it looks: a sheet of paper's proportions
// upright in the square, its first lines wrapped at words (inside a word
// too long for a line), as many as the sheet holds.
QImage renderTextStart(const QString& path, int side)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return {};
    }
    QString text = QString::fromUtf8(file.read(kTextPreviewBytes));
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    text.replace(QLatin1Char('\t'), QLatin1String("    "));

    QImage square(side, side, QImage::Format_ARGB32_Premultiplied);
    square.fill(Qt::transparent);
    const int pageWidth = std::max(1, int(std::lround(side / std::sqrt(2.0))));
    const QRect page((side - pageWidth) / 2, 0, pageWidth, side);
    QPainter painter(&square);
    painter.fillRect(page, Qt::white);
    painter.setPen(QColor(0, 0, 0, 72));
    painter.drawRect(page.adjusted(0, 0, -1, -1));

    QFont font = painter.font();
    font.setPixelSize(std::max(3, side / kTextLinesPerPage));
    const int margin = std::max(2, pageWidth / 10);
    const QRectF body = QRectF(page).adjusted(margin, margin, -margin, -margin);
    QTextOption wrapping;
    wrapping.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    painter.setPen(QColor(0x33, 0x33, 0x33));
    const qreal spacing = QFontMetricsF(font).lineSpacing();
    qreal y = body.top();
    for (const QString& paragraph : text.split(QLatin1Char('\n'))) {
        QTextLayout layout(paragraph, font);
        layout.setTextOption(wrapping);
        layout.beginLayout();
        qreal height = 0;
        while (y + height < body.bottom()) {
            QTextLine line = layout.createLine();
            if (!line.isValid()) {
                break;
            }
            line.setLineWidth(body.width());
            line.setPosition(QPointF(0, height));
            height += line.height();
        }
        layout.endLayout();
        // Whole lines only: the page ends before one that would not fit.
        for (int i = 0; i < layout.lineCount(); ++i) {
            const QTextLine line = layout.lineAt(i);
            if (y + line.y() + line.height() > body.bottom()) {
                return square;
            }
            line.draw(&painter, QPointF(body.left(), y));
        }
        // An empty line keeps its place.
        y += std::max(height, spacing);
    }
    return square;
}

QImage framed(QImage picture)
{
    QPainter painter(&picture);
    painter.setPen(QColor(0, 0, 0, 96));
    painter.drawRect(0, 0, picture.width() - 1, picture.height() - 1);
    return picture;
}

QIcon iconForFile(const QString& path)
{
    const QMimeType type = QMimeDatabase().mimeTypeForFile(path);
    for (const QString& name : {type.iconName(), type.genericIconName()}) {
        if (!name.isEmpty() && QIcon::hasThemeIcon(name)) {
            return QIcon::fromTheme(name);
        }
    }
    return QFileIconProvider().icon(QFileInfo(path));
}

// GUI thread only.
QImage renderIcon(const QString& path, QSize size)
{
    const QIcon icon = iconForFile(path);
    if (icon.isNull()) {
        return {};
    }
    const QImage picture = icon.pixmap(size).toImage();
    if (picture.isNull()) {
        return {};
    }
    QImage canvas(size, QImage::Format_ARGB32_Premultiplied);
    canvas.fill(Qt::transparent);
    const QImage fitted = picture.size() == size ? picture
                                                 : picture.scaled(size, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    QPainter(&canvas).drawImage((size.width() - fitted.width()) / 2, (size.height() - fitted.height()) / 2, fitted);
    return canvas;
}

} // namespace

namespace PreviewUtil {

namespace {
constexpr std::chrono::seconds kGuiDrawPatience{5};
} // namespace

QImage drawnOnGuiThread(const std::function<QImage()>& draw)
{
    QCoreApplication* application = QCoreApplication::instance();
    if (!application) {
        return {};
    }
    if (QThread::currentThread() == application->thread()) {
        return draw();
    }
    // A plain mutex and condition hand the picture over, rather than Qt's
    // blocking call, whose wait the thread sanitizer cannot see.
    struct Handoff {
        std::mutex mutex;
        std::condition_variable drawn;
        bool started = false;
        bool abandoned = false;
        bool done = false;
        QImage result;
    };
    const auto handoff = std::make_shared<Handoff>();
    const std::function<QImage()>* const drawing = &draw;
    QMetaObject::invokeMethod(
        application,
        [handoff, drawing] {
            {
                const std::lock_guard lock(handoff->mutex);
                // The waiter gave up: what it handed over is gone with it.
                if (handoff->abandoned) {
                    return;
                }
                handoff->started = true;
            }
            QImage image = (*drawing)();
            const std::lock_guard lock(handoff->mutex);
            handoff->result = std::move(image);
            handoff->done = true;
            handoff->drawn.notify_one();
        },
        Qt::QueuedConnection);
    std::unique_lock lock(handoff->mutex);
    // A GUI thread that does not come to it (one waiting for this thread's
    // queue) gets no picture drawn rather than a deadlock; once begun, a
    // drawing is waited for.
    if (!handoff->drawn.wait_for(lock, kGuiDrawPatience, [&] { return handoff->started || handoff->done; })) {
        handoff->abandoned = true;
        return {};
    }
    handoff->drawn.wait(lock, [&] { return handoff->done; });
    return std::move(handoff->result);
}

QImage iconImageForFileAtPath(const QString& path, QSize size)
{
    if (size.isEmpty()) {
        return {};
    }
    return drawnOnGuiThread([&path, size] { return renderIcon(path, size); });
}

QImage imageWithPreviewOfFileAtPath(const QString& path, QSize size, bool asIcon)
{
    const int side = size.height();
    if (side <= 0 || size.width() <= 0 || !QFileInfo(path).isFile()) {
        return {};
    }
    const QMimeType type = QMimeDatabase().mimeTypeForFile(path);
    QImage thumbnail;
    // A text's page has its own edge: the icon's frame would box it in.
    bool edged = false;
    if (type.inherits(QStringLiteral("application/pdf"))) {
        thumbnail = renderPdfFirstPage(path, side);
    } else if (type.name().startsWith(QLatin1String("image/"))) {
        thumbnail = readImage(path, side);
    } else if (type.name().startsWith(QLatin1String("text/"))) {
        // Only the text/ family: data formats that merely derive from plain
        // text (chemical files, scripts) keep their type's icon.
        thumbnail = renderTextStart(path, side);
        edged = true;
    }
    if (!thumbnail.isNull()) {
        return asIcon && !edged ? framed(thumbnail) : thumbnail;
    }
    return iconImageForFileAtPath(path, size);
}

} // namespace PreviewUtil
