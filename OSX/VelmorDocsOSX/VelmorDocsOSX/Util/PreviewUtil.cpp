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
#include <QtPdf/QPdfDocument>
#include <QtWidgets/QFileIconProvider>

#include <condition_variable>
#include <mutex>

namespace {

// A text preview reads no more than this, whatever the file's size.
constexpr qint64 kTextPreviewBytes = 4096;
constexpr int kTextPreviewLines = 24;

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

QImage renderTextStart(const QString& path, int side)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return {};
    }
    const QStringList lines = QString::fromUtf8(file.read(kTextPreviewBytes)).split(QLatin1Char('\n'));
    QImage sheet(side, side, QImage::Format_ARGB32_Premultiplied);
    sheet.fill(Qt::white);
    QPainter painter(&sheet);
    QFont font = painter.font();
    font.setPixelSize(std::max(4, side / 12));
    painter.setFont(font);
    painter.setPen(Qt::black);
    const int lineHeight = painter.fontMetrics().lineSpacing();
    const int margin = std::max(1, side / 16);
    int y = margin;
    for (int i = 0; i < lines.size() && i < kTextPreviewLines && y + lineHeight <= side; ++i, y += lineHeight) {
        painter.drawText(QRect(margin, y, side - 2 * margin, lineHeight), Qt::AlignLeft | Qt::TextSingleLine,
                         lines[i]);
    }
    return sheet;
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
        bool done = false;
        QImage result;
    } handoff;
    QMetaObject::invokeMethod(
        application,
        [&handoff, &draw] {
            QImage image = draw();
            const std::lock_guard lock(handoff.mutex);
            handoff.result = std::move(image);
            handoff.done = true;
            handoff.drawn.notify_one();
        },
        Qt::QueuedConnection);
    std::unique_lock lock(handoff.mutex);
    handoff.drawn.wait(lock, [&handoff] { return handoff.done; });
    return std::move(handoff.result);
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
    if (type.inherits(QStringLiteral("application/pdf"))) {
        thumbnail = renderPdfFirstPage(path, side);
    } else if (type.name().startsWith(QLatin1String("image/"))) {
        thumbnail = readImage(path, side);
    } else if (type.name().startsWith(QLatin1String("text/"))) {
        // Only the text/ family: data formats that merely derive from plain
        // text (chemical files, scripts) keep their type's icon.
        thumbnail = renderTextStart(path, side);
    }
    if (!thumbnail.isNull()) {
        return asIcon ? framed(thumbnail) : thumbnail;
    }
    return iconImageForFileAtPath(path, size);
}

} // namespace PreviewUtil
