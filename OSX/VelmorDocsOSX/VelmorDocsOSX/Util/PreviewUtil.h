#pragma once
// PreviewUtil: a picture of a file for a preview or a thumbnail, made in
// this process. Decrypted copies never go to the desktop's thumbnail
// service, which would keep their pictures unencrypted in its cache.
//
// An image (anything QImageReader reads), a PDF's first page or a text
// file's first lines (wrapped on a page, as a printed page of it looks)
// become a thumbnail of h x h pixels (the content fitted and centred; icon
// mode adds a frame). Anything else, or content that
// cannot be read, gives the icon of the file's MIME type at w x h. A null
// image when nothing can be made.
//
// Threads: any. Thumbnails are image work of the calling thread; an icon
// belongs to the GUI thread, so another thread has it rendered there by an
// event-loop task and waits for it (the GUI thread itself never waits).

#include <QtCore/QSize>
#include <QtGui/QImage>

#include <functional>

class QString;

namespace PreviewUtil {

QImage imageWithPreviewOfFileAtPath(const QString& path, QSize size, bool asIcon);

// The MIME type's icon of the file at the size, as the fall-back above.
QImage iconImageForFileAtPath(const QString& path, QSize size);

// The picture draw makes, made on the GUI thread (at once there, else by a
// task this thread waits for); null without an application.
QImage drawnOnGuiThread(const std::function<QImage()>& draw);

} // namespace PreviewUtil
