#include "OSX/VelmorDocsOSX/VelmorDocsOSX/Delegate/QtRunLoop.h"

#include "OSX/VelmorDocsOSX/VelmorDocsOSX/Delegate/InstanceHandOff.h"
#include "OSX/VelmorDocsOSX/VelmorDocsOSX/Delegate/QVAppDelegate.h"

#include "OSX/VelmorDocsOSX/PlatformOSX/Application/ApplicationOSX.h"
#include "OSX/VelmorDocsOSX/PlatformOSX/Application/TerminationSignals.h"
#include "Ostrum/Debug/Channel.h"
#include "Pontrel/helpers/QtMainRunLoopDriver.h"

#include <QtCore/QMetaObject>
#include <QtCore/QPointer>
#include <QtWidgets/QApplication>

#include <clocale>
#include <cstdlib>
#include <string>
#include <vector>

namespace VelmorUi {

bool displayAvailable()
{
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) {
        const char* value = std::getenv(name);
        if (value && *value) {
            return true;
        }
    }
    return false;
}

void runQtLoop(ApplicationOSX& app, int argc, char** argv)
{
    QApplication qtApplication(argc, argv);
    // Qt takes the user's locale; the core's number texts must keep a point.
    std::setlocale(LC_NUMERIC, "C");

    // The bytes as given, once Qt has taken its own options out: a file's
    // name need not be UTF-8, which QCoreApplication::arguments() would change.
    std::vector<std::string> arguments;
    for (int i = 1; i < argc; ++i) {
        arguments.push_back(argv[i]);
    }
    InstanceHandOff handOff;
    if (handOff.handOver(arguments)) {
        return;
    }

    QVAppDelegate delegate(app);
    handOff.onArguments([&delegate](const std::vector<std::string>& handed) {
        for (const std::string& argument : handed) {
            ZYR_WARN("QVAppDelegate", "Opening a link handed over by another instance");
            delegate.openURL(argument);
        }
    });
    for (const std::string& argument : arguments) {
        delegate.openURL(argument);
    }

    Pontrel::QtMainRunLoopDriver::install();
    {
        // A signal does not wait for a sync; the queued call is not held by
        // an open box, so it also ends a program that shows one.
        QPointer<QVAppDelegate> target(&delegate);
        const TerminationSignals signals([target](int) {
            QMetaObject::invokeMethod(
                qApp,
                [target] {
                    if (target) {
                        target->quitNow();
                    }
                },
                Qt::QueuedConnection);
        });
        delegate.applicationWillFinishLaunching();
        delegate.applicationDidFinishLaunching();
        if (!delegate.quitRequested()) {
            QApplication::exec();
        }
        delegate.applicationWillTerminate();
    }
    Pontrel::QtMainRunLoopDriver::uninstall();
}

} // namespace VelmorUi
