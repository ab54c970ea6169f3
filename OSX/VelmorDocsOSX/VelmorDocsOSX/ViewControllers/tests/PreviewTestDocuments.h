#pragma once
// Documents the preview tests make at run time: a small PNG picture and a
// one-page PDF whose top-left quarter is black.

#include <QtCore/QBuffer>
#include <QtGui/QImage>
#include <QtGui/QPainter>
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

} // namespace VelmorTest
