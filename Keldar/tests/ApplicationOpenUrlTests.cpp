// Links handed to the program: a server-configuration link acts only on the
// user's "Yes" and shuts the data store down before the old server's data
// is wiped; any other link is announced at once and offered to the
// link-document parsers once logged in.

#include "Keldar/ClientConfig.h"
#include "Keldar/Server/ExternalLinks/LinkDocumentManager.h"
#include "Keldar/Interface/tests/DialogTestResponder.h"
#include "Keldar/Server/ServerStatus.h"
#include "Keldar/Workflow/AppEvents.h"
#include "Keldar/tests/ApplicationTestSupport.h"
#include "OSX/VelmorDocsOSX/PlatformOSX/Data/DataPaths.h"
#include "Ostrum/Debug/Channel.h"
#include "Ostrum/Debug/ChannelContainer.h"
#include "Ostrum/ServerAddress.h"
#include "TestSupport/Core/CoreLogCapture.h"
#include "TestSupport/MainLoopHelpers.h"
#include "TestSupport/TestSupport.h"

#include <boost/filesystem/operations.hpp>

namespace {

using namespace VelmorTest;

const std::string OpenedUrl = "https://current.example.org";
const std::string Link = "kvq://files.example.org/velmor";

class RecordingAction : public LinkAction {
public:
    bool execute() override
    {
        ++executed;
        return true;
    }
    std::atomic<int> executed{0};
};

class RecordingLinks : public LinkDocumentManager {
public:
    bool isLinkDocument(const std::string& text) override
    {
        std::lock_guard<std::mutex> lock(mutex);
        asked.push_back(text);
        return true;
    }
    LinkActionPtr parseLinkDocument(const std::string&) override { return action; }

    std::mutex mutex;
    std::vector<std::string> asked;
    boost::shared_ptr<RecordingAction> action = boost::make_shared<RecordingAction>();
};

class ApplicationOpenUrlTest : public ApplicationTest {
protected:
    ApplicationOpenUrlTest()
    {
        app.init();
        app.getClientConfig()->setCurrentServerConfig(ServerConfig::make(ServerAddress::make(OpenedUrl)), true);
        server->dataStore = boost::make_shared<FakeDataStore>();
        app.setServer(server);
        seedDataStoreFile();
    }

    boost::shared_ptr<FakeServer> server = boost::make_shared<FakeServer>();
};

TEST_F(ApplicationOpenUrlTest, NoToAServerLinkChangesNothing)
{
    DialogTestResponder user({Dialogs::DialogResult::No});
    EXPECT_TRUE(app.handleOpenUrl(Link, ""));
    ASSERT_EQ(user.dialogs().size(), 1u);
    const Dialogs::ShowDialogEventPtr dialog = user.dialogs()[0];
    EXPECT_TRUE(dialog->isModal());
    EXPECT_EQ(dialog->getButtons(), Dialogs::DialogButtons::YesNo);
    EXPECT_EQ(dialog->getStyle(), Dialogs::DialogStyle::Question);
    EXPECT_NE(dialog->getText().find("https://files.example.org/velmor"), std::string::npos) << dialog->getText();
    EXPECT_NE(dialog->getText().find(OpenedUrl), std::string::npos) << dialog->getText();
    EXPECT_NE(dialog->getText().find("removed"), std::string::npos) << dialog->getText();

    EXPECT_FALSE(loggedOut());
    EXPECT_EQ(app.getClientConfig()->getCurrentServerUrl(), OpenedUrl);
    EXPECT_TRUE(boost::filesystem::exists(dataStoreFile()));
    EXPECT_EQ(server->datastoreShutdowns.load(), 0);
    EXPECT_TRUE(app.wipeCalls().empty());
}

TEST_F(ApplicationOpenUrlTest, YesSwitchesAfterTheDataStoreShutDown)
{
    bool storeClosedAtWipe = false;
    app.onWipe = [&] { storeClosedAtWipe = server->datastoreShutdowns.load() == 1; };
    app.realWipe = true;
    DialogTestResponder user({Dialogs::DialogResult::Yes});
    EXPECT_TRUE(app.handleOpenUrl(Link, "delegate"));
    EXPECT_EQ(user.dialogs().size(), 1u);
    EXPECT_TRUE(loggedOut());
    EXPECT_TRUE(storeClosedAtWipe);
    ASSERT_EQ(app.wipeCalls().size(), 1u);
    EXPECT_FALSE(app.wipeCalls()[0].removeConfiguration || app.wipeCalls()[0].exit || app.wipeCalls()[0].logOut);
    EXPECT_EQ(app.getClientConfig()->getCurrentServerUrl(), "https://files.example.org/velmor");
    EXPECT_FALSE(boost::filesystem::exists(dataStoreFile()));
}

TEST_F(ApplicationOpenUrlTest, ALinkToTheCurrentServerOnlyLogsOut)
{
    DialogTestResponder user({Dialogs::DialogResult::Yes});
    EXPECT_TRUE(app.handleOpenUrl("kvq://current.example.org", ""));
    ASSERT_EQ(user.dialogs().size(), 1u);
    EXPECT_EQ(user.dialogs()[0]->getText().find("removed"), std::string::npos);
    EXPECT_TRUE(loggedOut());
    EXPECT_EQ(app.getClientConfig()->getCurrentServerUrl(), OpenedUrl);
    EXPECT_TRUE(boost::filesystem::exists(dataStoreFile()));
    EXPECT_TRUE(app.wipeCalls().empty());
}

TEST_F(ApplicationOpenUrlTest, EmptyAndUnparsableLinksDoNothing)
{
    DialogTestResponder user;
    EXPECT_FALSE(app.handleOpenUrl("", ""));
    EXPECT_TRUE(app.handleOpenUrl("kvq://", ""));
    EXPECT_TRUE(user.dialogs().empty());
    EXPECT_FALSE(loggedOut());
}

TEST_F(ApplicationOpenUrlTest, AnyOtherLinkIsAnnouncedAtOnceAndParsedOnceLoggedIn)
{
    const std::string url = "kvq:/files.example.org";
    EventRecorder announced(typeid(AppEvents::OpenUrlIntoApp));
    auto links = boost::make_shared<RecordingLinks>();
    auto store = boost::make_shared<FakeDataStore>();
    store->linkDocumentManager = links;
    server->dataStore.reset();

    EXPECT_TRUE(app.handleOpenUrl(url, ""));
    ASSERT_TRUE(pumpMainLoopUntil([&] { return announced.events().size() == 1; }));
    EXPECT_EQ(boost::dynamic_pointer_cast<AppEvents::OpenUrlIntoApp>(announced.events()[0])->getUrl(), url);
    ASSERT_TRUE(drainNamedQueues());
    EXPECT_EQ(links->action->executed.load(), 0);

    // A login opens the data store.
    app.setDataStore(store);
    app.raiseEvent(boost::make_shared<ServerStatus::DataStoreAvailable>(store), DispatchType::Now);
    ASSERT_TRUE(pumpMainLoopUntil([&] { return links->action->executed.load() == 1; }));
    std::lock_guard<std::mutex> lock(links->mutex);
    EXPECT_EQ(links->asked, std::vector<std::string>{url});
}

TEST_F(ApplicationOpenUrlTest, AnErrorMessageIsRaisedWithoutWaitingForTheUser)
{
    DialogTestResponder user;
    app.showDialogErrorMessage("Caption", "Text");
    ASSERT_TRUE(pumpMainLoopUntil([&] { return user.dialogs().size() == 1; }));
    const Dialogs::ShowDialogEventPtr dialog = user.dialogs()[0];
    EXPECT_EQ(dialog->getCaption(), "Caption");
    EXPECT_EQ(dialog->getText(), "Text");
    EXPECT_EQ(dialog->getButtons(), Dialogs::DialogButtons::OK);
    EXPECT_EQ(dialog->getStyle(), Dialogs::DialogStyle::Error);
    EXPECT_TRUE(dialog->isModal());
}

TEST_F(ApplicationOpenUrlTest, APasswordInALinkIsNeitherShownNorLogged)
{
    Zyr::ChannelContainer::GetChannel("Application")->SetThreshold(Zyr::Channel::TRACE);
    CoreLogCapture log;
    DialogTestResponder user({Dialogs::DialogResult::No});
    EXPECT_TRUE(app.handleOpenUrl("kvq://alice:Pa55-in-link@files.example.org", ""));
    ASSERT_EQ(user.dialogs().size(), 1u);
    EXPECT_EQ(user.dialogs()[0]->getText().find("Pa55-in-link"), std::string::npos) << user.dialogs()[0]->getText();
    EXPECT_FALSE(log.matching("handleOpenUrl: ").empty());
    for (const auto& line : log.lines())
        EXPECT_EQ(line.line.find("Pa55-in-link"), std::string::npos) << line.line;
}

TEST_F(ApplicationOpenUrlTest, AnOpenedUrlIsLoggedAsItsSchemeAndWordOnly)
{
    Zyr::ChannelContainer::GetChannel("Application")->SetThreshold(Zyr::Channel::TRACE);
    const std::vector<std::pair<std::string, std::string>> cases{
        {"velmordocs://l/Zx81q-secret/extra", "velmordocs://l/\u2026"},
        {"https://links.example.test/files.example.org/l/Zx81q-secret", "https://links.example.test/\u2026"},
        {"velmordocs://search?q=Zx81q-secret", "velmordocs://search\u2026"},
        {"https://bob:Zx81q-secret@links.example.test", "https://links.example.test"},
        {"/home/alice/Zx81q-list.obr", "/home/alice/Zx81q-list.obr"},
    };
    for (const auto& [url, logged] : cases) {
        CoreLogCapture log;
        EXPECT_TRUE(app.handleOpenUrl(url, "delegate"));
        const auto lines = log.matching("handleOpenUrl: ");
        ASSERT_EQ(lines.size(), 1u) << url;
        EXPECT_EQ(lines[0].message, "handleOpenUrl: " + logged + " : delegate");
        for (const auto& line : log.lines())
            EXPECT_EQ(line.line.find("secret"), std::string::npos) << line.line;
    }
}

} // namespace
