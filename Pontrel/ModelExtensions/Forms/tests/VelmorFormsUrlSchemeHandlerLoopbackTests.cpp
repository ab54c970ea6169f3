// The forms link handler over a login to the loopback server: libraries
// synced from the server, the real node index and forms item factory, the
// bridge's navigation dispatchers and the real alert manager's boxes,
// answered by a click. Links are handed over on a worker thread, as the
// event's delivery queue does; the server host check is the test's, since
// no link can name the loopback server's port.

#include "Pontrel/ModelExtensions/Forms/VelmorFormsUrlSchemeHandler.h"

#include "Keldar/Application.h"

#include "Pontrel/ModelExtensions/Forms/FormInstance.h"
#include "Pontrel/ModelExtensions/Forms/FormLibrary.h"
#include "Pontrel/ModelExtensions/Forms/FormNodeItem.h"
#include "Pontrel/ModelExtensions/Forms/NavigateToFormInstanceEvent.h"
#include "Pontrel/ModelExtensions/Forms/NavigateToFormLibraryEvent.h"
#include "Pontrel/ModelExtensions/Forms/tests/FormsBridgeLoopbackTest.h"
#include "Pontrel/application/ApplicationServices.h"
#include "Pontrel/application/BridgeEventBus.h"
#include "Pontrel/application/InteropInit.h"
#include "Pontrel/generated/Wrappers/Config.h"
#include "Pontrel/generated/Wrappers/Events_app.h"
#include "Pontrel/generated/Wrappers/Nodes.h"
#include "Pontrel/generated/Wrappers/Sequences.h"

#include "OSX/VelmorDocsOSX/PlatformOSX/Network/tests/FormsSourceLoopbackTest.h"
#include "TestSupport/LogCapture.h"
#include "TestSupport/Qt/QtTestSupport.h"
#include "TestSupport/TestSupport.h"

#include "Halvik/Async/Subscriptions.h"
#include "Halvik/Async/WorkQueues.h"

#include <QtCore/QPointer>
#include <QtCore/QTimer>
#include <QtWidgets/QApplication>
#include <QtWidgets/QMessageBox>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

namespace {

using Pontrel::VelmorFormsUrlSchemeHandler;
// An upper limit, not a delay: each wait ends as soon as its condition holds, so only a failing
// run takes this long.
constexpr std::chrono::seconds LinkPatience{20};
const std::string LinkServerHost = "forms-server.example";

// Clicks the first button of every box that opens and records its title and
// message.
class ShownAlerts {
public:
    // Looks for a box every few milliseconds. Timers also fire inside a modal box's own event
    // loop, so a box can be answered while the code that opened it is still waiting. The callback
    // uses this object, so the timer must not outlive it.
    ShownAlerts()
    {
        watch_ = new QTimer(&VelmorTest::qtApplication());
        QObject::connect(watch_, &QTimer::timeout, watch_, [this] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            // The box just clicked may still be the active one at the next tick and must not be
            // recorded twice. QPointer turns null when its box is deleted, so a new box at the
            // same address still counts as new.
            if (!box || (last_ && last_.data() == box)) {
                return;
            }
            last_ = box;
            // Rows compare against this joined form, for example "Invalid Link | The link does not
            // refer to a valid form."
            shown.push_back(box->text().toStdString() + " | " + box->informativeText().toStdString());
            VelmorTest::clickBoxButton(*box, 0);
        });
        watch_->start(5);
    }
    // Deleting the timer ends its connection before the list it fills is destroyed.
    ~ShownAlerts() { delete watch_; }

    std::vector<std::string> shown;

private:
    QPointer<QMessageBox> last_;
    QTimer* watch_;
};

// Adds the link handler and a record of the navigations it causes to the logged-in bridge. Tests
// call startBridge(), hand links over with open(), then compare navigations() and the boxes that
// ShownAlerts saw.
class VelmorFormsLinkLoopbackTest : public PontrelFormsTest::FormsBridgeLoopbackTest<VelmorTest::FormsSourceLoopbackTest> {
protected:
    // The subscribed handlers use this fixture's members, so they are detached before those
    // members and the base fixture are torn down.
    ~VelmorFormsLinkLoopbackTest() override { subscriptions.unsubscribeAll(); }

    // The login comes first, then the forms factory, so that libraries fetched later by a test
    // find it in place. The base fixture's destructor sets the node-item factory back to null.
    void startBridge()
    {
        ASSERT_NO_FATAL_FAILURE(startLoggedIn());
        Pontrel::FormItemFactory::install();
        handler = VelmorFormsUrlSchemeHandler::make(*Pontrel::ApplicationServices::instance(),
                                                    [this](const std::string& host) {
                                                        // Recording the host lets a test tell a link refused
                                                        // for its server from one dropped before the check
                                                        // was reached.
                                                        hostsChecked.push_back(host);
                                                        return host == LinkServerHost;
                                                    });
        const auto bus = Pontrel::ApplicationServices::instance()->eventBus;
        subscriptions.subscribe(bus->navigateToFormLibrary,
                                [this](const std::shared_ptr<Pontrel::NavigateToFormLibraryEvent>& event) {
                                    // Dispatchers may call from another thread than the one
                                    // reading the list, so writers here and navigations() share
                                    // the mutex.
                                    std::lock_guard<std::mutex> hold(mutex);
                                    heard.push_back("library " + std::to_string(event->formLibrary->nodeID()->getValue()));
                                });
        subscriptions.subscribe(bus->navigateToFormInstance,
                                [this](const std::shared_ptr<Pontrel::NavigateToFormInstanceEvent>& event) {
                                    std::lock_guard<std::mutex> hold(mutex);
                                    // The suffix makes the flag part of the compared text: an
                                    // instance link must give "instance 9001 opening its library",
                                    // not just the number.
                                    heard.push_back("instance " + std::to_string(event->formInstance->nodeID()->getValue())
                                                    + (event->ensureLibraryOpened ? " opening its library" : ""));
                                });
    }

    // As the event's delivery queue hands it over.
    void open(const std::string& url)
    {
        // The worker uses this frame's variables by reference, so it is joined even when the
        // patience runs out. The Qt loop turns meanwhile, because the handler may need work done
        // on the main thread before it can return.
        std::atomic<bool> done{false};
        std::thread worker([&] {
            handler->handleOpenedUrl(url);
            done = true;
        });
        EXPECT_TRUE(VelmorTest::pumpQtUntil([&] { return done.load(); }, LinkPatience));
        worker.join();
    }

    std::vector<std::string> navigations()
    {
        // Returns a copy, so callers can compare it without holding the lock.
        std::lock_guard<std::mutex> hold(mutex);
        return heard;
    }

    std::shared_ptr<VelmorFormsUrlSchemeHandler> handler;
    std::vector<std::string> hostsChecked;
    std::mutex mutex;
    std::vector<std::string> heard;
    Halvik::Subscriptions subscriptions;
};

} // namespace

// Runs each link through the handler and checks three effects: navigation, box and log line. What
// is expected is waited for first. Only then is the main queue drained and the exact count
// compared, which also catches effects that should not have happened.
TEST_F(VelmorFormsLinkLoopbackTest, LinksOpenLibrariesAndInstancesOrTellTheUserWhyNot)
{
    // An ASSERT inside a helper only leaves that helper. The wrapper carries the failure out, so
    // the test stops instead of going on without a handler.
    ASSERT_NO_FATAL_FAILURE(startBridge());
    // Only library 90 and instance 9001 exist here. The row for a library that is not on the
    // device relies on 91 never being served.
    serveFormLibrary(90, {});
    ASSERT_NO_FATAL_FAILURE(fetchLibraries());
    indexInstance(9001, {{"state", "submitted"}, {"formLibraryId", "90"}});
    // The first row spells this prefix out, so a different setting would show up here and not as a
    // puzzling failure of that row.
    ASSERT_EQ(handler->formsWebLinkPrefix(), "https://forms.velmordocs.invalid/");

    const std::string web = "velmorforms://weburl/" + LinkServerHost + "/velmorforms/";
    // An empty navigation or alert means that none may occur. An empty logLine only means that the
    // log is not checked.
    struct Row {
        const char* name;
        std::string url;
        std::string navigation;
        std::string alert;
        std::string logLine;
    };
    // Three refusals are told apart. A malformed or unopenable forms link gets a box, an unknown
    // verb only a log line, and a link for another server or without the product marker ends
    // silently. "3x" must be refused as a whole, not read as library 3, while the extra "edit"
    // after 90 is ignored.
    const std::vector<Row> rows{
        {"web link to a library", "https://forms.velmordocs.invalid/" + LinkServerHost + "/velmorforms/90", "library 90",
         "", ""},
        {"library link with a further component", web + "90/edit", "library 90", "", ""},
        {"instance link", web + "90/instance/9001", "instance 9001 opening its library", "", ""},
        {"library id with letters", web + "3x", "", "Invalid Link | The link does not refer to a valid form.", ""},
        {"instance part neither a number nor new", web + "90/instance/x9", "",
         "Unable to Open Link | Could not open the link: " + web + "90/instance/x9",
         "Unable to handle the url: " + web + "90/instance/x9"},
        {"instance link without its instance", web + "90/instance", "",
         "Unable to Open Link | Could not open the link: " + web + "90/instance", ""},
        {"another product", "velmorforms://weburl/" + LinkServerHost + "/docs/90", "",
         "Unable to Open Link | Could not open the link: velmorforms://weburl/" + LinkServerHost + "/docs/90", ""},
        {"no server host", "velmorforms://weburl/", "", "Invalid Link | Could not open invalid link: velmorforms://weburl/",
         ""},
        {"library not on the device", web + "91", "",
         "Unable to Open Link | Could not open the form library. It may be downloading, or has not been shared with you.",
         ""},
        {"another server", "velmorforms://weburl/other.example/velmorforms/90", "", "", ""},
        {"no product marker", "velmorforms://weburl/" + LinkServerHost, "", "", ""},
        {"other verb, two components", "velmorforms://lib/x/y", "", "",
         "Unable to handle url: velmorforms://lib/x/y, ignoring"},
        {"not a forms link", "https://elsewhere.example/velmorforms/90", "", "", ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Made anew for each row, so its list starts empty and a box from an earlier row cannot
        // satisfy this one.
        ShownAlerts alerts;
        // The record grows over the whole table, so each row counts from where the last one ended:
        // with 2 entries before, one navigation must make 3 and a refused link must leave 2.
        const auto before = navigations().size();
        open(row.url);
        if (!row.navigation.empty()) {
            ASSERT_TRUE(VelmorTest::pumpQtUntil([&] { return navigations().size() == before + 1; }, LinkPatience));
            EXPECT_EQ(navigations().back(), row.navigation);
        }
        if (!row.alert.empty()) {
            ASSERT_TRUE(VelmorTest::pumpQtUntil([&] { return !alerts.shown.empty(); }, LinkPatience));
        }
        // One drain runs the tasks already queued. The second runs those that the first batch
        // posted in turn, so a late navigation or box is counted below.
        drainMain();
        drainMain();
        EXPECT_EQ(navigations().size(), before + (row.navigation.empty() ? 0 : 1));
        EXPECT_EQ(alerts.shown, row.alert.empty() ? std::vector<std::string>{} : std::vector<std::string>{row.alert});
        if (!row.logLine.empty()) {
            // The capture spans all rows, and a count of 1 still works because each expected line
            // contains its row's own link.
            EXPECT_EQ(logged(row.logLine), 1u);
        }
    }
    // One row names this host, and one check for it shows that the link got as far as the server
    // check and was asked about once.
    EXPECT_EQ(std::count(hostsChecked.begin(), hostsChecked.end(), "other.example"), 1);

    // The same links as the desktop hands a link to the application. The
    // core's own link check knows only the configured server, not the
    // test's host, and says so in a box, which is answered. The check and
    // the forms handler run apart, so the box may come after the navigation.
    for (const Row* row : {&rows[0], &rows[2]}) {
        SCOPED_TRACE(std::string("through the application: ") + row->name);
        ShownAlerts alerts;
        const auto before = navigations().size();
        ASSERT_TRUE(::getApp()->handleOpenUrl(row->url, "link"));
        ASSERT_TRUE(VelmorTest::pumpQtUntil([&] { return navigations().size() == before + 1; }, LinkPatience));
        EXPECT_EQ(navigations().back(), row->navigation);
        ASSERT_TRUE(VelmorTest::pumpQtUntil([&] { return !alerts.shown.empty(); }, LinkPatience));
        drainMain();
        drainMain();
        ASSERT_EQ(alerts.shown.size(), 1u);
        // rfind with position 0 matches only at the start, so the title is fixed while the wording
        // of the core's message stays open.
        EXPECT_EQ(alerts.shown[0].rfind("Invalid Link | ", 0), 0u) << alerts.shown[0];
    }
}

TEST_F(VelmorFormsLinkLoopbackTest, ATextThatIsNoURLIsLoggedAndIgnored)
{
    ASSERT_NO_FATAL_FAILURE(startBridge());
    // The first text has a space, the second a percent sign without two hex digits after it, so
    // neither is a valid URL.
    for (const std::string text : {"velmorforms://uuid/a b", "velmorforms://weburl/%zz"}) {
        ShownAlerts alerts;
        open(text);
        drainMain();
        EXPECT_EQ(logged("Could not parse url: " + text + ", ignoring"), 1u) << text;
        EXPECT_TRUE(alerts.shown.empty()) << text;
    }
    // The second text has the weburl form, so an empty list shows that parsing fails before any
    // host is looked at.
    EXPECT_TRUE(hostsChecked.empty());
    EXPECT_TRUE(navigations().empty());
}

TEST_F(VelmorFormsLinkLoopbackTest, WithTheCoresHostCheckALinkToAnotherServerStopsAfterTheCoresDialog)
{
    ASSERT_NO_FATAL_FAILURE(startBridge());
    // The library is on the device, so the missing navigation can only come from the host check
    // and not from an unknown library.
    serveFormLibrary(92, {});
    ASSERT_NO_FATAL_FAILURE(fetchLibraries());
    // Replaces the handler that startBridge() made. Without a check passed in, the core's own
    // decides.
    handler = VelmorFormsUrlSchemeHandler::make(*Pontrel::ApplicationServices::instance());
    ShownAlerts alerts;
    open("velmorforms://weburl/other.example/velmorforms/92");
    ASSERT_TRUE(VelmorTest::pumpQtUntil([&] { return !alerts.shown.empty(); }, LinkPatience));
    drainMain();
    drainMain();
    // Exactly one box: the handler adds none of its own after the core has told the user.
    ASSERT_EQ(alerts.shown.size(), 1u);
    EXPECT_EQ(alerts.shown[0].rfind("Invalid Link | ", 0), 0u) << alerts.shown[0];
    EXPECT_TRUE(navigations().empty());
}

TEST_F(VelmorFormsLinkLoopbackTest, UuidLinksSearchTheFormsUuidAndOpenTheHit)
{
    ASSERT_NO_FATAL_FAILURE(startBridge());
    serveFormLibrary(93, {});
    ASSERT_NO_FATAL_FAILURE(fetchLibraries());
    // The first uuid is stored in capitals and looked up in small letters, so the search must
    // ignore case. The second is not in the usual uuid layout and must still be found as it
    // stands.
    indexInstance(9301, {{"state", "submitted"}, {"formLibraryId", "93"}, {"uuid", "9F1C2D3E-4B5A-4978-8A9B-0C1D2E3F4A5B"}});
    indexInstance(9302, {{"state", "submitted"}, {"formLibraryId", "93"}, {"uuid", "Form-77"}});

    std::vector<std::int64_t> paths;
    subscriptions.subscribe(Pontrel::ApplicationServices::instance()->eventBus->navigatePath(),
                            [this, &paths](const std::shared_ptr<Pontrel::NavigatePath>& event) {
                                const auto path = event->getPath();
                                std::lock_guard<std::mutex> hold(mutex);
                                // A missing or empty path has no last entry to read. The last
                                // entry is the node that was opened, so 9301 is expected there for
                                // the first link.
                                if (path && path->size() > 0) {
                                    paths.push_back(path->at(path->size() - 1)->getValue());
                                }
                            });
    struct Row {
        const char* url;
        std::int64_t opened;
    };
    for (const Row& row : {Row{"velmorforms://form/9f1c2d3e-4b5a-4978-8a9b-0c1d2e3f4a5b", 9301},
                           Row{"velmorforms://uuid/Form-77", 9302}}) {
        SCOPED_TRACE(row.url);
        open(row.url);
        // Waits for the newest path to end in the expected node, so the 9301 left by the first
        // link cannot pass for the second link's result.
        ASSERT_TRUE(VelmorTest::pumpMainLoopUntil(
            [&] {
                std::lock_guard<std::mutex> hold(mutex);
                return !paths.empty() && paths.back() == row.opened;
            },
            LinkPatience));
    }
    // The handler above refers to this test's list.
    subscriptions.unsubscribeAll();
}

// Hands the link over before the login, so the handler has to keep it, and measures how long after
// coming online it is acted on.
TEST_F(VelmorFormsLinkLoopbackTest, ANewDraftLinkWhileLoggedOutRunsASecondAfterTheSessionComesOnline)
{
    handler = VelmorFormsUrlSchemeHandler::make(*Pontrel::ApplicationServices::instance(),
                                                [](const std::string& host) { return host == LinkServerHost; });
    open("velmorforms://weburl/" + LinkServerHost + "/velmorforms/94/instance/new");
    // The moment the session comes online, as the application's queues see it.
    struct Online {
        std::mutex mutex;
        std::optional<std::chrono::steady_clock::time_point> at;
    };
    // Shared with the callback, which may still run after a failed ASSERT has ended the test and
    // its local variables are gone.
    const auto online = std::make_shared<Online>();
    Pontrel::ApplicationServices::instance()->getApplicationQueues()->performWhenOnline([online] {
        std::lock_guard<std::mutex> hold(online->mutex);
        online->at = std::chrono::steady_clock::now();
    });
    ASSERT_NO_FATAL_FAILURE(startLoggedIn());
    Pontrel::FormItemFactory::install();
    // A library without its schema: the new draft cannot be prepared, which
    // the instance manager logs.
    serveFormLibrary(94, {}, nlohmann::json{{"formSchemaNodeId", 9940}, {"formEngineNodeId", 9941}});
    ASSERT_NO_FATAL_FAILURE(fetchLibraries());
    // This log line is the sign that the kept link was acted on, and a count of 1 shows that it
    // ran once.
    ASSERT_TRUE(VelmorTest::pumpQtUntil([&] { return logged("Unable to open New form: Schema Unavailable") == 1; },
                                        LinkPatience));
    const auto attempted = std::chrono::steady_clock::now();
    std::lock_guard<std::mutex> hold(online->mutex);
    // Ends the test if the online callback never ran, since the next line reads the stored time.
    ASSERT_TRUE(online->at);
    // Only a lower limit is checked: a slow machine makes the gap longer, never shorter.
    EXPECT_GE(std::chrono::duration<double>(attempted - *online->at).count(), 1.0);
}
