#pragma once
// The screens over the application as the program runs it: the run
// fixture's application against the loopback server, the bridge loaded as
// the program loads it, and a stand-in for the main window's part: it
// turns the login-status events (main-thread delivery) into the login
// screen's calls and refreshes the welcome screen on success. Addresses
// the screens open are recorded, never handed to the desktop.

#include "OSX/VelmorDocsOSX/ApplicationRuns/tests/ApplicationRunTest.h"
#include "OSX/VelmorDocsOSX/VelmorDocsOSX/ViewControllers/LoginViewController.h"
#include "OSX/VelmorDocsOSX/VelmorDocsOSX/ViewControllers/WelcomeViewController.h"

#include "Ostrum/iOSImpl/EventBusIOS.h"
#include "Pontrel/Managers/WorkspaceOpener.h"
#include "Pontrel/application/InteropInit.h"
#include "TestSupport/Qt/QtTestSupport.h"
#include "TestSupport/TestSupport.h"

#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QWidget>

#include <boost/enable_shared_from_this.hpp>

#include <exception>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace VelmorTest {

// Answers as the desktop's opener would: its exit status, or a failure to
// start it at all.
class RecordingOpener : public Pontrel::WorkspaceOpener {
public:
    Halvik::PromisePtr<int> openURL(const std::string& url) override
    {
        opened.push_back(url);
        if (cannotStart) {
            return Halvik::Promise<int>::makeRejected(
                std::make_exception_ptr(std::runtime_error("xdg-open: No such file or directory")));
        }
        return Halvik::Promise<int>::make(exitStatus);
    }
    std::vector<std::string> opened;
    int exitStatus = 0;
    bool cannotStart = false;
};

class MainWindowStandIn : public LoginScreenHost, public boost::enable_shared_from_this<MainWindowStandIn> {
public:
    void subscribe()
    {
        auto& bus = EventBusIOS::sharedInstance();
        const auto self = shared_from_this();
        bus.subscribe(typeid(LoginStatus::AttemptLogin), self, &MainWindowStandIn::onAttemptLogin, true, true);
        bus.subscribe(typeid(LoginStatus::LoginSuccess), self, &MainWindowStandIn::onLoginSuccess, true, true);
        bus.subscribe(typeid(LoginStatus::LoginFailure), self, &MainWindowStandIn::onLoginFailure, true, true);
    }
    void unsubscribe() { EventBusIOS::sharedInstance().unsubscribe(shared_from_this()); }

    // An event already queued when the test's end let the screens go finds
    // none and is dropped.
    void onAttemptLogin(const EventPtr&)
    {
        if (login) {
            login->attemptLogin();
        }
    }
    void onLoginSuccess(const EventPtr&)
    {
        if (!login || !welcome) {
            return;
        }
        hideLoginScreenAnimated(true);
        welcome->setServerName();
        ++successes;
    }
    void onLoginFailure(const boost::shared_ptr<LoginStatus::LoginFailure>& event)
    {
        if (!login) {
            return;
        }
        showLoginScreen();
        login->showError(event->getMessage());
        ++failures;
    }

    void showLoginScreen()
    {
        login->view()->show();
        login->resetLoginScreen();
    }
    void hideLoginScreenAnimated(bool) override { login->view()->hide(); }

    std::unique_ptr<LoginViewController> login;
    std::unique_ptr<WelcomeViewController> welcome;
    int successes = 0;
    int failures = 0;
};

class ScreenRunTest : public ApplicationLoginTest {
protected:
    void SetUp() override
    {
        ApplicationLoginTest::SetUp();
        if (IsSkipped()) {
            return;
        }
        useShippedResources();
        Pontrel::InteropInit::load();
        makeApplication();
    }
    ~ScreenRunTest() override
    {
        if (host) {
            host->unsubscribe();
            host->login.reset();
            host->welcome.reset();
        }
    }

    virtual void makeApplication() { qtApplication(); }

    // The screens the main window makes when its layout loads, the login
    // screen shown.
    void makeScreens()
    {
        host = boost::make_shared<MainWindowStandIn>();
        host->login = std::make_unique<LoginViewController>();
        host->welcome = std::make_unique<WelcomeViewController>();
        host->login->setHost(host.get());
        host->login->setWorkspaceOpener(opener);
        host->welcome->setWorkspaceOpener(opener);
        host->subscribe();
        host->showLoginScreen();
        // Return reaches the login button through the active window.
        host->login->view()->activateWindow();
        ASSERT_TRUE(pumpUntil([&] { return host->login->view()->isActiveWindow(); }, std::chrono::seconds(10)));
    }

    // Logged out as the user does it, back at the login state.
    void logout()
    {
        getApp()->logout();
        ASSERT_TRUE(pumpUntil([&] { return machineStates()[0] == 2 && !getApp()->getDataStore(); }));
    }

    // The server's address without its scheme, as the login screen's field
    // shows it.
    static std::string hostAndPort(const std::string& url) { return url.substr(url.find("://") + 3); }

    // The field's text replaced as a user types it.
    static void type(QLineEdit* field, const std::string& text)
    {
        field->setFocus();
        field->selectAll();
        QTest::keyClicks(field, QString::fromStdString(text));
    }

    static bool pumpUntil(const std::function<bool()>& condition,
                          std::chrono::milliseconds timeout = std::chrono::seconds(60))
    {
        return pumpQtUntil(condition, timeout);
    }

    std::shared_ptr<RecordingOpener> opener = std::make_shared<RecordingOpener>();
    boost::shared_ptr<MainWindowStandIn> host;
};

// A screen fixture on a private X server (Xvfb, started before the
// application, ended by its own process id after the application's
// teardown); name the alias "...OnX11".
template <class Fixture>
class OnX11 : protected XvfbFirst, public Fixture {
protected:
    void makeApplication() override
    {
        ASSERT_TRUE(xvfb.running());
        qtApplicationOn("xcb");
    }
};

} // namespace VelmorTest
