// The demonstration server's sample tree served in process, signed in to by
// the running application through the desktop's certificate prompt: the
// per-run self-signed certificate is offered once per connection attempt,
// continue lets the login go on to a full sync of the tree, cancel fails it.

#include "OSX/VelmorDocsOSX/ApplicationRuns/Screens/tests/ScreenRunTest.h"
#include "OSX/VelmorDocsOSX/PlatformOSX/Network/TrustPromptPresenter.h"
#include "OSX/VelmorDocsOSX/VelmorDocsOSX/Delegate/DesktopTrustPromptPresenter.h"
#include "Pontrel/ModelExtensions/Forms/Localized.h"
#include "TestSupport/Loopback/DemoSampleTree.h"

#include <QtWidgets/QMessageBox>

#include <set>

namespace {

using namespace VelmorTest;

const std::string kDemoUser = "demo";
const std::string kDemoPassword = "Lantern-Orchard-5512";

class DemoServerRunTest : public ScreenRunTest {
protected:
    DemoServerRunTest() { demoServer.setCertificateKind(CertificateKind::SelfSigned); }
    ~DemoServerRunTest() override { TrustPromptPresenter::setSharedInstance({}); }

    void SetUp() override
    {
        ScreenRunTest::SetUp();
        TrustPromptPresenter::setSharedInstance(boost::make_shared<DesktopTrustPromptPresenter>());
    }

    // Logs in to the demo server and answers its certificate prompt with
    // the button at the position (0 continue, 1 cancel); the prompt's title
    // is kept.
    void loginAnsweringThePrompt(int position)
    {
        answerModalBox(position, [this](QMessageBox& box) { promptTitles.push_back(box.text().toStdString()); });
        ASSERT_TRUE(getApp()->login(kDemoUser, kDemoPassword, ServerAddress::make(demoServer.url())));
    }

    TempDir demoFolder;
    LoopbackServer demoServer{demoFolder.path()};
    DemoSampleTree tree{demoServer, kDemoUser, kDemoPassword, InstallID::sharedInstance().getDevicePart()};
    std::vector<std::string> promptTitles;
};

TEST_F(DemoServerRunTest, CancelAtTheCertificatePromptFailsTheLoginAndContinueSyncsTheSampleTree)
{
    ASSERT_NO_FATAL_FAILURE(startApplication());
    const std::string title = Pontrel::localized("trustManager_identity_cannot_verify");

    ASSERT_NO_FATAL_FAILURE(loginAnsweringThePrompt(1));
    ASSERT_TRUE(waitForFailures(1));
    EXPECT_NE(failures().back().find("cancelled"), std::string::npos) << failures().back();
    EXPECT_FALSE(inBrowse());
    const std::size_t loginsAfterCancel = demoServer.requests().size();

    ASSERT_NO_FATAL_FAILURE(loginAnsweringThePrompt(0));
    ASSERT_NO_FATAL_FAILURE(firstSyncEnded());
    EXPECT_EQ(promptTitles, std::vector<std::string>({title, title}));
    EXPECT_EQ(getApp()->getCurrentServerConfig()->getName(), DemoSampleTree::ServerName);
    EXPECT_GT(demoServer.requests().size(), loginsAfterCancel);

    // The session's audit records go out once it has some (the sign-in's).
    const auto askedFor = [&](const std::string& line) {
        for (const RecordedRequest& request : demoServer.requests()) {
            if (request.method + " " + request.target.substr(0, request.target.find('?')) == line) {
                return true;
            }
        }
        return false;
    };
    EXPECT_TRUE(pumpMainLoopUntil([&] { return askedFor("POST /device/auditLogs/logs"); }, std::chrono::seconds(90)));
    EXPECT_TRUE(getApp()->getDataStore());
    drainNamedQueues(std::chrono::seconds(30));

    // Every path the session asked for is one the tree serves.
    std::set<std::string> asked;
    for (const RecordedRequest& request : demoServer.requests()) {
        asked.insert(request.method + " " + request.target.substr(0, request.target.find('?')));
    }
    EXPECT_TRUE(asked.count("POST /device/authorization/login")) << ::testing::PrintToString(asked);
    EXPECT_TRUE(asked.count(std::string("GET ") + SyncListModel::SyncListPath)) << ::testing::PrintToString(asked);
    for (const CapturedCoreLine& line : log.lines()) {
        EXPECT_EQ(line.message.find(", 404)"), std::string::npos) << line.message;
    }
}

} // namespace
