// The update check against the loopback HTTPS server: the setting that
// turns it on, the one follow-up check, the prompt and which link goes to
// the desktop's opener, and what a failing or plain-HTTP address does.
// The opener and the follow-up timer are recording doubles; the fetch goes
// through the services' own HTTP client, watched by a forwarding wrapper
// that tells when each exchange has settled.

#include "Pontrel/Managers/AlertManagerOSX.h"
#include "Pontrel/Managers/UpdateCheckManager.h"
#include "Pontrel/Managers/WorkspaceOpener.h"
#include "Pontrel/application/ApplicationServices.h"
#include "Pontrel/application/InteropInit.h"
#include "Pontrel/application/Managers.h"
#include "Pontrel/generated/Wrappers/Config.h"
#include "Pontrel/generated/Wrappers/Support.h"

#include "Halvik/Async/DefaultPromiseQueue.h"
#include "Halvik/Async/DelayToken.h"
#include "Halvik/Async/WorkQueues.h"
#include "Halvik/Platform/BundleInfo.h"
#include "Halvik/Platform/Http/Http.h"
#include "Halvik/Platform/PlatformServices.h"
#include "Halvik/iOS/PlatformIOS/HttpIOS.h"
#include "TestSupport/Core/CoreLogCapture.h"
#include "TestSupport/Loopback/LoopbackServer.h"
#include "TestSupport/MainLoopHelpers.h"
#include "TestSupport/Qt/QtTestSupport.h"
#include "TestSupport/TestSupport.h"

#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QApplication>
#include <QtWidgets/QMessageBox>

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <atomic>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

using namespace std::chrono_literals;

namespace {

// Runs update checks against a loopback HTTPS server that answers one path with a document chosen
// by the test. A test writes settings, serves a document, calls checkForUpdate and then looks at
// fetches, prompts, scheduled tasks and opened links. The manager is the fixture's own, but the
// HTTP client and the alert manager belong to shared services, so SetUp and TearDown install and
// restore what they change there. Waiting has a fixed order: first the count of settled exchanges
// rises, then the queues are drained.
constexpr const char* kDocumentPath = "/velmordocs/update.json";

// Keeps the follow-up instead of timing it, so a test can run a task due in a day by calling it.
// The entry at one index of delays belongs to the same index of tasks.
class RecordingScheduler : public Pontrel::UpdateCheckScheduler {
public:
    std::shared_ptr<Halvik::DelayToken> schedule(double seconds, std::function<void()> task) override
    {
        delays.push_back(seconds);
        tasks.push_back(std::move(task));
        // Each call returns a token of its own, so two schedules can be told apart by pointer.
        return std::make_shared<Halvik::DelayToken>();
    }
    std::vector<double> delays;
    std::vector<std::function<void()>> tasks;
};

class RecordingOpener : public Pontrel::WorkspaceOpener {
public:
    // Starts no program; the promise already holds 0, the exit status of an opener that succeeded.
    Halvik::PromisePtr<int> openURL(const std::string& url) override
    {
        std::lock_guard<std::mutex> lock(mutex_);
        opened_.push_back(url);
        return Halvik::Promise<int>::make(0);
    }
    std::vector<std::string> opened() const
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return opened_;
    }

private:
    mutable std::mutex mutex_;
    std::vector<std::string> opened_;
};

// Forwards to the services' client; its promise settles after the real
// one, once the caller's handlers have been handed to their queues.
class SettlingHttp : public Halvik::Http {
public:
    explicit SettlingHttp(std::shared_ptr<Halvik::Http> inner) : inner_(std::move(inner)) {}

    Halvik::HttpRequestPtr makeRequest(Halvik::HttpMethod method, const std::string& url) override
    {
        return inner_->makeRequest(method, url);
    }
    Halvik::HttpResponsePromisePtr start(const Halvik::HttpRequestPtr& request) override
    {
        auto outer = Halvik::HttpResponsePromise::make();
        // Both handlers hold the outer promise and the counter by shared pointer, so a late reply
        // still has them even if the wrapper is gone.
        inner_->start(request)
            ->then([outer, settled = settled_](const Halvik::HttpResponsePtr& response) {
                outer->resolve(response);
                // Counted after resolving, not before. A test that sees the count rise may then
                // drain the queues and find the caller's handlers already in them; the other way
                // round, the drain could finish too early.
                ++*settled;
            })
            ->failed([outer, settled = settled_](const Halvik::ErrorValue& error) {
                outer->reject(error);
                // A failed exchange counts as well, otherwise waiting for a stopped server's reply
                // would run into the timeout.
                ++*settled;
            });
        return outer;
    }
    std::int32_t DefaultConnectTimeoutMillis() const override { return inner_->DefaultConnectTimeoutMillis(); }
    void setDefaultConnectTimeoutMillis(std::int32_t value) override { inner_->setDefaultConnectTimeoutMillis(value); }
    std::int32_t DefaultReadTimeoutMillis() const override { return inner_->DefaultReadTimeoutMillis(); }
    void setDefaultReadTimeoutMillis(std::int32_t value) override { inner_->setDefaultReadTimeoutMillis(value); }

    int settled() const { return settled_->load(); }
    // TearDown needs the wrapped client to put it back into the services.
    const std::shared_ptr<Halvik::Http>& inner() const { return inner_; }

private:
    const std::shared_ptr<Halvik::Http> inner_;
    const std::shared_ptr<std::atomic<int>> settled_ = std::make_shared<std::atomic<int>>(0);
};

// What a prompt showed.
struct ShownPrompt {
    std::string title;
    std::string message;
    std::vector<std::string> buttons;
};

class UpdateCheckTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        VelmorTest::useShippedResources();
        Pontrel::InteropInit::load();
        // Makes the HTTPS client accept the certificate of the loopback server.
        Halvik::HttpIOS::setTestAnchorFile(server.anchorFile());
        // The handler reads the document at each request, so serve can change the answer between
        // checks without a new route.
        server.route("GET", kDocumentPath, [this](const VelmorTest::RecordedRequest&) {
            std::lock_guard<std::mutex> lock(documentMutex_);
            return VelmorTest::Reply::text(200, document_, {{"Content-Type", "application/json"}});
        });
        services()->platformServices->setHttp(http);
        manager->setScheduler(scheduler);
        manager->setWorkspaceOpener(opener);
        // The alert manager is shared by the process; a button left over from another test would
        // answer this test's prompt unseen.
        alerts()->dismissNextWithButton.reset();
    }
    void TearDown() override
    {
        // Work still queued runs before the real client returns, so it does not spill into the
        // next test.
        VelmorTest::drainQueues({Halvik::DefaultPromiseQueue(), Halvik::WorkQueues::Background()});
        services()->platformServices->setHttp(http->inner());
        Halvik::HttpIOS::setTestAnchorFile({});
        alerts()->dismissNextWithButton.reset();
    }

    static std::shared_ptr<Pontrel::ApplicationServices> services() { return Pontrel::ApplicationServices::instance(); }
    static std::shared_ptr<Pontrel::AlertManagerOSX> alerts() { return Pontrel::AlertManager::instance(); }

    // Settings read from a scratch resource folder holding only this
    // Info.json; the shipped folder is the resource folder again afterwards.
    void useSettings(const nlohmann::json& info)
    {
        VelmorTest::writeFile(resources / Halvik::BundleInfo::resourceName, info.dump());
        ::setenv("VELMOR_RESOURCE_DIR", resources.str().c_str(), 1);
        const auto& platform = *services()->platformServices;
        // The settings are built while the variable points at the scratch folder, so this must
        // come before the shipped folder is restored.
        manager->setSettings(std::make_shared<Halvik::BundleInfo>(*platform.filesystem(), *platform.jsonService()));
        VelmorTest::useShippedResources();
    }
    void useAddress(const std::string& address) { useSettings({{Pontrel::UpdateCheckManager::updateCheckURLKey, address}}); }

    void serve(const nlohmann::json& document)
    {
        std::lock_guard<std::mutex> lock(documentMutex_);
        document_ = document.dump();
    }
    nlohmann::json offer(const std::string& version, const std::string& dmg, const std::string& html) const
    {
        return {{"version", version}, {"dmg", dmg}, {"html", html}};
    }

    // Counted from what the server received, so an exchange that never reached it adds nothing,
    // and requests for /pkg or /news are left out.
    std::size_t fetches() const
    {
        std::size_t count = 0;
        for (const auto& request : server.requests()) {
            count += request.method == "GET" && request.target == kDocumentPath ? 1 : 0;
        }
        return count;
    }

    // One check, until its exchange settled and everything it handed on,
    // prompt and answer included, has run.
    void checkAndSettle()
    {
        // Read before the check starts, since the exchange may settle before the wait begins. A
        // check that starts no exchange would time out here, so such tests call settle directly.
        const int before = http->settled();
        manager->checkForUpdate();
        ASSERT_TRUE(VelmorTest::pumpMainLoopUntil([&] { return http->settled() > before; }, 60s));
        settle();
    }
    void settle()
    {
        ASSERT_TRUE(VelmorTest::drainQueues(
            {Halvik::WorkQueues::Background(), Halvik::WorkQueues::Main(), Halvik::DefaultPromiseQueue()}, 30s));
    }

    // The prompts a check shows, each answered with the button at `click`.
    std::vector<ShownPrompt> checkAnsweringBoxes(int click)
    {
        // Qt needs its application object before any message box can be made.
        VelmorTest::qtApplication();
        std::vector<ShownPrompt> shown;
        // Set up before the check, because a modal box runs its own event loop and must be
        // answered from inside it. The handler writes to the local list, which lives until the
        // pumping below is done.
        VelmorTest::whenModalBoxOpens([&](QMessageBox& box) {
            // The title is read from the box's main text and the message from its informative
            // text. Both are copied before the click closes the box.
            ShownPrompt prompt{box.text().toStdString(), box.informativeText().toStdString(), {}};
            for (auto* button : box.buttons()) {
                prompt.buttons.push_back(button->text().toStdString());
            }
            shown.push_back(prompt);
            VelmorTest::clickBoxButton(box, click);
        });
        const int before = http->settled();
        manager->checkForUpdate();
        EXPECT_TRUE(VelmorTest::pumpQtUntil([&] { return http->settled() > before; }, 60s));
        // Each try drains with a zero timeout, so control returns to Qt between tries and an open
        // box can still be answered.
        EXPECT_TRUE(VelmorTest::pumpQtUntil(
            [&] {
                return VelmorTest::drainQueues({Halvik::WorkQueues::Background(), Halvik::WorkQueues::Main(),
                                                Halvik::DefaultPromiseQueue()},
                                               0ms);
            },
            30s));
        // The one box was answered above, so a modal widget still active would be a further
        // prompt.
        EXPECT_FALSE(QApplication::activeModalWidget()) << "no second box";
        return shown;
    }

    std::string runningVersion() const
    {
        const auto version = services()->getDeviceInfo()->getApplicationVersionNumber();
        return std::to_string(version->getMajor()) + "." + std::to_string(version->getMinor()) + "."
               + std::to_string(version->getRevision()) + "." + std::to_string(version->getBuild());
    }
    std::string productName() const { return services()->getDeviceInfo()->getProductName(); }

    VelmorTest::TempDir scratch;
    VelmorTest::TempDir resources;
    VelmorTest::CoreLogCapture log;
    // Built from the scratch folder's path, so that folder has to be declared first.
    VelmorTest::LoopbackServer server{scratch.path()};
    // Initialized before SetUp runs, so it wraps the services' real client and not itself.
    const std::shared_ptr<SettlingHttp> http = std::make_shared<SettlingHttp>(services()->platformServices->http());
    const std::shared_ptr<Pontrel::UpdateCheckManager> manager = std::make_shared<Pontrel::UpdateCheckManager>();
    const std::shared_ptr<RecordingScheduler> scheduler = std::make_shared<RecordingScheduler>();
    const std::shared_ptr<RecordingOpener> opener = std::make_shared<RecordingOpener>();

private:
    std::mutex documentMutex_;
    // Valid JSON without a version or links, served until a test calls serve.
    std::string document_ = "{}";
};

} // namespace

TEST_F(UpdateCheckTest, TheServicesMakeOneManagerWithoutATimer)
{
    const auto& made = services()->managers->updateCheckManager;
    ASSERT_TRUE(made);
    // No check has run on the services' manager, so it holds no timer yet.
    EXPECT_FALSE(made->updateTimer);
    // One day in seconds: 24 * 60 * 60 = 86400.
    EXPECT_EQ(Pontrel::UpdateCheckManager::WAIT_FOR_SUBSEQUENT_UPDATE_CHECK, 86400.0);
}

TEST_F(UpdateCheckTest, WithoutAnAddressInTheSettingsNothingIsFetchedOrScheduled)
{
    // A missing key and a number in place of text both count as no address.
    for (const nlohmann::json& info : {nlohmann::json::object(), nlohmann::json{{"QVUpdateCheckURL", ""}},
                                       nlohmann::json{{"QVUpdateCheckURL", 7}}}) {
        SCOPED_TRACE(info.dump());
        useSettings(info);
        manager->checkForUpdate();
        ASSERT_NO_FATAL_FAILURE(settle());
        EXPECT_EQ(fetches(), 0u);
        EXPECT_TRUE(scheduler->delays.empty());
        EXPECT_FALSE(manager->updateTimer);
    }
}

TEST_F(UpdateCheckTest, EachCheckFetchesAndOnlyTheFirstSchedulesTheOneFollowUpADayLater)
{
    useAddress(server.url(kDocumentPath));
    // Offers the version already running, so no prompt interrupts the counting.
    serve(offer(runningVersion(), server.url("/pkg"), server.url("/news")));

    ASSERT_NO_FATAL_FAILURE(checkAndSettle());
    EXPECT_EQ(fetches(), 1u);
    ASSERT_EQ(scheduler->delays, std::vector<double>{86400.0});
    const auto timer = manager->updateTimer;
    EXPECT_TRUE(timer);

    ASSERT_NO_FATAL_FAILURE(checkAndSettle());
    // After two checks there are two fetches but still one delay; running the follow-up makes it
    // three fetches and leaves the single delay.
    EXPECT_EQ(fetches(), 2u);
    EXPECT_EQ(scheduler->delays.size(), 1u) << "no second follow-up";

    // The follow-up itself fetches again, schedules nothing, keeps its timer.
    const int before = http->settled();
    // Stands in for the day's wait by running the recorded task directly.
    scheduler->tasks.front()();
    ASSERT_TRUE(VelmorTest::pumpMainLoopUntil([&] { return http->settled() > before; }, 60s));
    ASSERT_NO_FATAL_FAILURE(settle());
    EXPECT_EQ(fetches(), 3u);
    EXPECT_EQ(scheduler->delays.size(), 1u);
    EXPECT_EQ(manager->updateTimer, timer);
    EXPECT_TRUE(opener->opened().empty()) << "the running version is not offered";
}

TEST_F(UpdateCheckTest, AHigherVersionPromptsWithTheTextAsWrittenAndTheRunningOneShowsNothing)
{
    useAddress(server.url(kDocumentPath));
    const std::string expected = "Version 99.0 of " + productName()
                                 + " is available for download. Would you like to download it now?";
    // Compares the helper with text spelled out here first, so the shown message is later checked
    // against a known string.
    ASSERT_EQ(Pontrel::UpdateCheckManager::promptMessage("99.0", productName()), expected);

    serve(offer("99.0", server.url("/pkg"), server.url("/news")));
    // Index 1 is Cancel in the button order checked below, so no prompt in this test may open a
    // link.
    const auto shown = checkAnsweringBoxes(1);
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].title, "New Version");
    EXPECT_EQ(shown[0].message, expected);
    EXPECT_EQ(shown[0].buttons, (std::vector<std::string>{"OK", "Cancel"}));

    serve(offer("99", server.url("/pkg"), server.url("/news")));
    const auto shortForm = checkAnsweringBoxes(1);
    ASSERT_EQ(shortForm.size(), 1u);
    // rfind with position 0 tests for a prefix. "99" must appear as the document wrote it, not as
    // "99.0".
    EXPECT_EQ(shortForm[0].message.rfind("Version 99 of ", 0), 0u) << shortForm[0].message;

    serve(offer(runningVersion(), server.url("/pkg"), server.url("/news")));
    EXPECT_TRUE(checkAnsweringBoxes(1).empty());
    EXPECT_TRUE(opener->opened().empty()) << "every prompt was cancelled";
}

TEST_F(UpdateCheckTest, OkOpensTheFirstHttpsLinkOfTheDocumentAndCancelOrNoSuchLinkOpensNothing)
{
    useAddress(server.url(kDocumentPath));
    struct Row {
        std::string dmg;
        std::string html;
        std::int64_t dismiss;
        std::vector<std::string> opened;
    };
    const std::string pkg = server.url("/pkg");
    const std::string news = server.url("/news");
    for (const Row& row : {Row{pkg, news, 1000, {pkg}}, Row{pkg, news, 1001, {}},
                           Row{"file:update.desktop", news, 1000, {news}},
                           Row{"javascript:x", "http://127.0.0.1/news", 1000, {}},
                           Row{"https://", " https://127.0.0.1/news", 1000, {}},
                           Row{"https://user@127.0.0.1/pkg", "HTTPS://127.0.0.1/news", 1000, {"HTTPS://127.0.0.1/news"}}}) {
        SCOPED_TRACE(row.dmg + " " + row.html + " " + std::to_string(row.dismiss));
        const auto before = opener->opened();
        serve(offer("99.0", row.dmg, row.html));
        alerts()->dismissNextWithButton = row.dismiss;
        ASSERT_NO_FATAL_FAILURE(checkAndSettle());
        const auto after = opener->opened();
        // The opener keeps its list across rows, so only the entries added since this row began
        // are compared.
        EXPECT_EQ(std::vector<std::string>(after.begin() + static_cast<std::ptrdiff_t>(before.size()), after.end()),
                  row.opened);
    }
}

TEST_F(UpdateCheckTest, AStoppedServerLogsOneErrorAndAPlainHttpAddressFetchesNothingAndWarnsOnce)
{
    useAddress(server.url(kDocumentPath));
    serve(offer("99.0", server.url("/pkg"), server.url("/news")));
    // Answers OK in advance: had a prompt appeared, a link would have been opened, so the empty
    // list below shows there was none.
    alerts()->dismissNextWithButton = 1000;
    server.stopListening();
    ASSERT_NO_FATAL_FAILURE(checkAndSettle());
    EXPECT_EQ(log.matching("An error occurred while checking for available app update: ").size(), 1u);
    for (const auto& line : log.matching("An error occurred while checking for available app update: ")) {
        EXPECT_EQ(line.level, "ERROR");
    }
    EXPECT_TRUE(opener->opened().empty()) << "nothing was shown, so nothing was answered";
    // Listening again, so the zero fetches checked at the end are not owed to a stopped server.
    server.resumeListening();

    useAddress("http://127.0.0.1:" + std::to_string(server.port()) + kDocumentPath);
    manager->checkForUpdate();
    // The plain address never starts an exchange, so the wait is for the warning and not for the
    // settled count.
    ASSERT_TRUE(VelmorTest::pumpMainLoopUntil(
        [&] { return !log.matching("The update check address is not an https address").empty(); }, 30s));
    ASSERT_NO_FATAL_FAILURE(settle());
    const auto warnings = log.matching("The update check address is not an https address");
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_EQ(warnings[0].level, "WARN");
    EXPECT_EQ(fetches(), 0u);
    EXPECT_EQ(http->settled(), 1) << "only the stopped server's exchange";
}
