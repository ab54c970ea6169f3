/*
 * Opens http and https addresses through a workspace opener and offers the address for copying
 * when that fails. openWebAddress refuses other addresses first, then hands failures, immediate or
 * reported later by the promise, to reportNotOpened, which logs them and posts the dialog to the
 * main run loop. Its return value says whether the address was accepted, not whether a page
 * appeared.
 */
#include "OSX/VelmorDocsOSX/VelmorDocsOSX/Util/WebAddress.h"

#include "Halvik/Async/MainRunLoop.h"
#include "Halvik/Util/BaseError.h"
#include "Ostrum/Debug/Channel.h"
#include "Pontrel/Managers/AlertManagerOSX.h"
#include "Pontrel/Managers/WorkspaceOpener.h"

#include <QtCore/QUrl>
#include <QtGui/QClipboard>
#include <QtGui/QGuiApplication>
#include <QtWidgets/QApplication>
#include <QtWidgets/QMessageBox>
#include <QtWidgets/QPushButton>

const char* const kPageNotOpenedTitle = "The page could not be opened.";
const char* const kPageNotOpenedCopyButton = "Copy Address";

bool isWebAddress(const std::string& address)
{
    // StrictMode refuses malformed text that Qt's tolerant mode would try to repair. The host test
    // below also drops addresses such as "https:page", which have a scheme but no host.
    const QUrl url(QString::fromStdString(address), QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    return url.isValid() && !url.host().isEmpty()
           && (scheme == QLatin1String("http") || scheme == QLatin1String("https"));
}

namespace {

void reportNotOpened(const std::string& address, const std::string& channel, const std::string& why)
{
    ZYR_WARN(channel, "Could not open {0} in a browser: {1}", address, why);
    // The address is captured by value because the posted task may run after the caller's string
    // is gone.
    Halvik::MainRunLoop::shared().post([address] { showPageNotOpened(address); });
}

} // namespace

bool openWebAddress(Pontrel::WorkspaceOpener& opener, const std::string& address, const char* channel)
{
    if (!isWebAddress(address)) {
        ZYR_WARN(channel, "Not opening the server address {0}: not an http or https address", address);
        return false;
    }
    const Halvik::PromisePtr<int> started = opener.openURL(address);
    if (!started) {
        reportNotOpened(address, channel, "no opener started");
        // Still true, because the address was acceptable and the user is told of the failure;
        // false is kept for refused addresses.
        return true;
    }
    // Copied into a string because the callbacks may run after the memory behind the channel
    // pointer has gone.
    const std::string name = channel;
    started
        ->then([address, name](const int& status) {
            if (status != 0) {
                reportNotOpened(address, name, "the desktop's opener ended with status " + std::to_string(status));
            }
        })
        ->failed([address, name](const Halvik::ErrorValue& error) {
            reportNotOpened(address, name, Halvik::errorDescription(error));
        });
    return true;
}

void showPageNotOpened(const std::string& address)
{
    // Qt aborts when a widget is built without an application object, so nothing is shown in that
    // case.
    if (!QApplication::instance()) {
        return;
    }
    const QString text = QString::fromStdString(address);
    QMessageBox box;
    box.setIcon(QMessageBox::Warning);
    box.setTextFormat(Qt::PlainText);
    box.setText(QString::fromUtf8(kPageNotOpenedTitle));
    box.setInformativeText(QStringLiteral("No web browser could be started. To open the page, copy its address "
                                          "into a browser:\n\n")
                           + text);
    // The address is there to be taken: select it or use the button.
    box.setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    QPushButton* copy = box.addButton(QString::fromUtf8(kPageNotOpenedCopyButton), QMessageBox::ActionRole);
    QPushButton* close = box.addButton(QMessageBox::Close);
    // Enter therefore closes the box and leaves the clipboard as it was.
    box.setDefaultButton(close);
    Pontrel::AlertManager::instance()->showModal(box);
    // Only the copy button writes to the clipboard; any other way of leaving the box changes
    // nothing.
    if (box.clickedButton() == copy) {
        QGuiApplication::clipboard()->setText(text);
    }
}
