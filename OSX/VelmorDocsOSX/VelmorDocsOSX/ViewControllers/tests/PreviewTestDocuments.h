#pragma once
// Documents the preview tests make at run time: a small PNG picture, a
// one-page PDF whose top-left quarter is black, and a long PDF of short
// wide pages.

#include <QtCore/QBuffer>
#include <QtGui/QImage>
#include <QtGui/QPainter>
#include <QtGui/QPageSize>
#include <QtGui/QPdfWriter>

#include <string>

namespace VelmorTest {

inline std::string previewTestPng()
{
    QImage image(64, 48, QImage::Format_RGB32);
    image.fill(QColor(30, 110, 200));
    QPainter(&image).fillRect(QRect(8, 8, 24, 16), Qt::yellow);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes.toStdString();
}

inline std::string previewTestPdf()
{
    QByteArray pdf;
    QBuffer buffer(&pdf);
    buffer.open(QIODevice::WriteOnly);
    {
        QPdfWriter writer(&buffer);
        QPainter painter(&writer);
        painter.fillRect(QRect(0, 0, writer.width() / 2, writer.height() / 2), Qt::black);
    }
    return pdf.toStdString();
}

// Pages of 400 by 40 points; page k is white but for the k % 8th eighth
// of its width, which is black.
inline std::string previewTestLongPdf(int pages)
{
    QByteArray pdf;
    QBuffer buffer(&pdf);
    buffer.open(QIODevice::WriteOnly);
    {
        QPdfWriter writer(&buffer);
        writer.setPageSize(QPageSize(QSizeF(400, 40), QPageSize::Point));
        writer.setPageMargins(QMarginsF());
        QPainter painter(&writer);
        for (int page = 0; page < pages; ++page) {
            if (page > 0) {
                writer.newPage();
            }
            const int eighth = writer.width() / 8;
            painter.fillRect(QRect((page % 8) * eighth, 0, eighth, writer.height()), Qt::black);
        }
    }
    return pdf.toStdString();
}

} // namespace VelmorTest
