// One start of the program's login over the platform's stored credentials
// and the Secret Service of the session bus the parent names (one without a
// Secret Service, for the tests of a keyring that is unavailable), against
// the loopback device-API server, with the real key list, key file and data
// store in the scratch home. For the tests of what one run leaves the next.
//
//   keyring_unavailable_child run <server url> <root PEM> <user> yes|no
//     with the password in VELMOR_TEST_PASSWORD: prints "keyfile <path>"
//     and "datastore <path>", answers a yes/no question with the last argument and any other dialog
//     with OK, printing "dialog <caption>" for each; logs in (and in again
//     when a reset it was offered logs in by itself), then once more as the
//     session's renewal does when the session is online; prints "login ok"
//     or "login failed <message>" for each login's outcome, then
//     "keyfile present" or "keyfile absent" and "done".

#include "Halvik/Async/MainRunLoop.h"
#include "Halvik/Platform/RunningInUnitTests.h"
#include "Halvik/Util/SystemLog.h"
#include "Keldar/Interface/ShowDialogEvent.h"
#include "Keldar/Security/KeyListImpl.h"
#include "Keldar/Workflow/LoginStatus.h"
#include "Keldar/tests/TestKeySettings.h"
#include "OSX/VelmorDocsOSX/PlatformOSX/Data/DataPaths.h"
#include "OSX/VelmorDocsOSX/PlatformOSX/Data/Keychain.h"
#include "OSX/VelmorDocsOSX/PlatformOSX/Data/StoredCredentialsIOS.h"
#include "OSX/VelmorDocsOSX/PlatformOSX/Network/RequestIOS2Delegate.h"
#include "OSX/VelmorDocsOSX/PlatformOSX/Network/TransferRegistry.h"
#include "OSX/VelmorDocsOSX/PlatformOSX/Network/tests/LoopbackLogin.h"
#include "Ostrum/EventBus.h"
#include "Ostrum/HasEventHandlers.h"
#include "Ostrum/Task/WorkQueue.h"
#include "TestSupport/TestSupport.h"

#include <boost/filesystem/operations.hpp>
#include <boost/make_shared.hpp>
#include <boost/pointer_cast.hpp>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

void printLine(const std::string& line)
{
    std::printf("%s\n", line.c_str());
    std::fflush(stdout);
}

// The outcome of each login the application heard of, in order.
std::vector<std::string> loginOutcomes(VelmorTest::TestApplication& app)
{
    std::vector<std::string> outcomes;
    for (const EventPtr& event : app.processedEvents()) {
        if (const auto failure = boost::dynamic_pointer_cast<LoginStatus::LoginFailure>(event)) {
            outcomes.push_back("login failed " + failure->getMessage());
        } else if (boost::dynamic_pointer_cast<LoginStatus::LoginSuccess>(event)) {
            outcomes.push_back("login ok");
        }
    }
    return outcomes;
}

// Until no login is pending and no work is left, a login that an answered
// question started included.
bool settle(const AuthTokenControllerPtr& controller)
{
    for (int round = 0; round < 4; ++round) {
        if (!VelmorTest::pumpMainLoopUntil([&] { return !controller->isLoggingIn(); }, std::chrono::seconds(60))
            || !VelmorTest::drainNamedQueues()) {
            return false;
        }
        if (!controller->isLoggingIn()) {
            return true;
        }
    }
    return false;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 6 || std::string(argv[1]) != "run") {
        std::fprintf(stderr, "usage: %s run <server url> <root PEM> <user> yes|no\n", argv[0]);
        return 2;
    }
    const Dialogs::DialogResult answer
        = std::string(argv[5]) == "yes" ? Dialogs::DialogResult::Yes : Dialogs::DialogResult::No;
    Halvik::MainRunLoop::bindToCurrentThread();
    Halvik::SystemLog::setSilenced(true);
    Halvik::setRunningInUnitTests(true);
    boost::filesystem::create_directories(DataPaths::getConfigPath());
    VelmorTest::useTestKeySettings(DataPaths::getConfigPath());
    const char* password = std::getenv("VELMOR_TEST_PASSWORD");
    WorkQueue::sharedInstance();
    RequestIOS2Delegate::setTestAnchorFile(argv[3]);
    printLine("keyfile " + KeyListImpl::getKeyListFilePath().string());
    printLine("datastore " + DataPaths::getDataStorePath().string());
    {
        HasEventHandlers handlers;
        EventBus::sharedInstance().subscribe(
            [answer](const EventPtr& event) {
                const auto dialog = boost::dynamic_pointer_cast<Dialogs::ShowDialogEvent>(event);
                if (!dialog) {
                    return;
                }
                WorkQueue::sharedInstance().performOnUIThreadOrNow([dialog, answer] {
                    printLine("dialog " + dialog->getCaption());
                    dialog->setResult(dialog->getButtons() == Dialogs::DialogButtons::YesNo ? answer
                                                                                            : Dialogs::DialogResult::OK);
                });
            },
            handlers.nextHandlerId(), typeid(Dialogs::ShowDialogEvent));

        VelmorTest::LoopbackLogin login(argv[2], argv[4], password ? password : "");
        login.app.setStoredCredentials(
            boost::make_shared<StoredCredentialsIOS>(boost::make_shared<SecretServiceKeychain>()));
        // The same record and device-key backup at every start.
        login.config->set_KeychainKey("ServerConfig-keyring-restarts");
        login.session = ServerImpl::make(login.config, login.scheduler);
        login.app.setServer(login.session);
        const AuthTokenControllerPtr controller = login.session->getMiddlewareTokenController();
        controller->getToken()->setCredentials(Credentials(argv[4], password ? password : ""));
        controller->tryValidateOnline();
        bool settled = settle(controller);
        if (settled && login.session->isOnline()) {
            controller->tryValidateOnline();
            settled = settle(controller);
        }
        for (const std::string& outcome : loginOutcomes(login.app)) {
            printLine(outcome);
        }
        if (!settled) {
            printLine("login unsettled");
        }
        printLine(KeyListImpl::getKeyListFileExists() ? "keyfile present" : "keyfile absent");
        login.stopSession();
        handlers.unsubscribeAll();
    }
    // Transfer threads end just after they post their close.
    VelmorTest::waitUntil([] { return TransferRegistry::sharedInstance().runningTransfers() == 0; });
    TransferRegistry::sharedInstance().joinEnded();
    VelmorTest::drainNamedQueues();
    RequestIOS2Delegate::setTestAnchorFile({});
    printLine("done");
    return 0;
}
