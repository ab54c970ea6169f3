#include "TestSupport/Qt/QtTestSupport.h"

#include "Pontrel/helpers/QtMainRunLoopDriver.h"

#include <QtCore/QDir>
#include <QtCore/QEventLoop>
#include <QtGui/QImage>
#include <QtGui/QPixmap>
#include <QtCore/QTimer>
#include <QtTest/QTest>
#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QApplication>
#include <QtWidgets/QMessageBox>
#include <QtWidgets/QWidget>

#include <cstdlib>

namespace VelmorTest {

namespace {
QApplication* application = nullptr;
// QApplication keeps references to these for its life.
int applicationArgc = 1;
char applicationName[] = "velmor-qt-tests";
char* applicationArgv[] = {applicationName, nullptr};
} // namespace

QApplication& qtApplication()
{
    if (!application) {
        ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
        application = new QApplication(applicationArgc, applicationArgv);
        Pontrel::QtMainRunLoopDriver::install();
    }
    return *application;
}

bool qtApplicationExists()
{
    return application != nullptr;
}

void endQtApplication()
{
    if (!application) {
        return;
    }
    Pontrel::QtMainRunLoopDriver::uninstall();
    delete application;
    application = nullptr;
}

bool pumpQtUntil(const std::function<bool()>& condition, std::chrono::milliseconds timeout)
{
    qtApplication();
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!condition()) {
        if (std::chrono::steady_clock::now() >= deadline) {
            return condition();
        }
        // Wakes for every Qt event; the slice bounds how long a condition
        // made true by another thread goes unnoticed.
        QEventLoop slice;
        QTimer::singleShot(5, &slice, &QEventLoop::quit);
        slice.exec();
    }
    return true;
}

void whenModalBoxOpens(std::function<void(QMessageBox&)> opened)
{
    auto* watch = new QTimer(&qtApplication());
    QObject::connect(watch, &QTimer::timeout, watch, [watch, opened = std::move(opened)] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box) {
            return;
        }
        watch->stop();
        watch->deleteLater();
        opened(*box);
    });
    watch->start(5);
}

void clickBoxButton(QMessageBox& box, int position)
{
    const auto buttons = box.buttons();
    if (position >= 0 && position < buttons.size()) {
        QTest::mouseClick(buttons.at(position), Qt::LeftButton);
    }
}

void answerModalBox(int position, std::function<void(QMessageBox&)> inspect)
{
    whenModalBoxOpens([position, inspect = std::move(inspect)](QMessageBox& box) {
        if (inspect) {
            inspect(box);
        }
        clickBoxButton(box, position);
    });
}

std::string saveTestPng(const QImage& picture, const std::string& name)
{
    const char* build = std::getenv("VELMOR_BINARY_DIR");
    const QString folder = QDir(QString::fromLocal8Bit(build ? build : ".")).filePath(QStringLiteral("test-screenshots"));
    if (!QDir().mkpath(folder)) {
        return {};
    }
    const QString path = QDir(folder).filePath(QString::fromStdString(name) + QStringLiteral(".png"));
    return picture.save(path, "PNG") ? path.toStdString() : std::string();
}

std::string grabTestPng(QWidget& widget, const std::string& name)
{
    return saveTestPng(widget.grab().toImage(), name);
}

} // namespace VelmorTest
