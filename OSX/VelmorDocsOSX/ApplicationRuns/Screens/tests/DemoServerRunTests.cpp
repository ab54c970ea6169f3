// The demonstration server's sample tree served in process, signed in to by
// the running application through the desktop's certificate prompt: the
// per-run self-signed certificate is offered once per connection attempt,
// continue lets the login go on to a full sync of the tree, cancel fails it.
// And the demonstration server's executable as scripts/demo.sh runs it, over
// the application's folders and a keyring of the test's own: the login
// screen opens with its server and its user, and the printed password is
// all there is to type.

#include "Keldar/Data/Node.h"
#include "Keldar/ServerModelImpl/NodePolicy.h"
#include "Keldar/Server/TransportFailure.h"
#include "Keldar/Data/ServerNodeAction.h"
#include "OSX/VelmorDocsOSX/ApplicationRuns/Screens/tests/ScreenRunTest.h"
#include "OSX/VelmorDocsOSX/PlatformOSX/Network/TrustPromptPresenter.h"
#include "OSX/VelmorDocsOSX/VelmorDocsOSX/Delegate/DesktopTrustPromptPresenter.h"
#include "Pontrel/ModelExtensions/Forms/Localized.h"
#include "TestSupport/Keyring/PrivateKeyringSession.h"
#include "TestSupport/Loopback/DemoSampleTree.h"

#include <QtWidgets/QMessageBox>
#include <QtWidgets/QPushButton>

#include <map>
#include <set>
#include <sstream>

namespace {

using namespace VelmorTest;

const std::string kDemoUser = "demo";
const std::string kDemoPassword = "Lantern-Orchard-5512";

// Logins through the desktop's certificate prompt.
class DemoLoginTest : public ScreenRunTest {
protected:
    ~DemoLoginTest() override { TrustPromptPresenter::setSharedInstance({}); }

    void SetUp() override
    {
        ScreenRunTest::SetUp();
        TrustPromptPresenter::setSharedInstance(boost::make_shared<DesktopTrustPromptPresenter>());
    }

    // The next certificate prompt is answered with the button at the
    // position (0 continue, 1 cancel); its title is kept.
    void answerThePrompt(int position)
    {
        answerModalBox(position, [this](QMessageBox& box) { promptTitles.push_back(box.text().toStdString()); });
    }

    std::vector<std::string> promptTitles;
};

class DemoServerRunTest : public DemoLoginTest {
protected:
    DemoServerRunTest() { demoServer.setCertificateKind(CertificateKind::SelfSigned); }

    // Logs in to the demo server and answers its certificate prompt.
    void loginAnsweringThePrompt(int position)
    {
        answerThePrompt(position);
        ASSERT_TRUE(getApp()->login(kDemoUser, kDemoPassword, ServerAddress::make(demoServer.url())));
    }

    TempDir demoFolder;
    LoopbackServer demoServer{demoFolder.path()};
    DemoSampleTree tree{demoServer, kDemoUser, kDemoPassword, InstallID::sharedInstance().getDevicePart()};
};

TEST_F(DemoServerRunTest, CancelAtTheCertificatePromptFailsTheLoginAndContinueSyncsTheSampleTree)
{
    ASSERT_NO_FATAL_FAILURE(startApplication());
    const std::string title = Pontrel::localized("trustManager_identity_cannot_verify");

    ASSERT_NO_FATAL_FAILURE(loginAnsweringThePrompt(1));
    ASSERT_TRUE(waitForFailures(1));
    // The user is told why, and how to try again.
    EXPECT_NE(failures().back().find(transportFailureSentence(TransportFailure::CertificateDeclined)), std::string::npos)
        << failures().back();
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

// The sample account as a signed-in device holds it: the synced library's
// nodes only, each with its size, date and the rights the channel gives;
// a rename and a new folder sent as the window sends them change the
// server's tree, and the device gets the changes back.
TEST_F(DemoServerRunTest, TheSyncedLibraryCarriesItsRightsAndActionsChangeTheServersTree)
{
    ASSERT_NO_FATAL_FAILURE(startApplication());
    ASSERT_NO_FATAL_FAILURE(loginAnsweringThePrompt(0));
    ASSERT_NO_FATAL_FAILURE(firstSyncEnded());
    const auto index = getApp()->getDataStore()->getNodeIndex();
    const auto indexed = [&](const std::string& path) {
        return index->getNodeFromIndex(*NodeID::makeChannelNodeID(tree.idOf(path)));
    };
    for (const char* path : {"Handbook/Code of conduct.pdf", "Handbook/Office map.png", "Handbook/Onboarding",
                             "Handbook/Onboarding/IT setup.txt"}) {
        EXPECT_TRUE(indexed(path)) << path;
    }
    for (const char* path : {"Handbook", "Reports/Quarterly/Q1 report.txt", "Projects/Phoenix/Budget.pdf"}) {
        EXPECT_FALSE(indexed(path)) << path;
    }

    const NodePtr pdf = indexed("Handbook/Code of conduct.pdf");
    ASSERT_TRUE(pdf);
    EXPECT_EQ(pdf->getSizeBytes(), static_cast<long long>(tree.contentOf(pdf->getID().getValue()).size()));
    EXPECT_EQ(tree.contentOf(pdf->getID().getValue()).rfind("%PDF-", 0), 0u);
    EXPECT_EQ(pdf->getBinaryLastModifiedTime(), 1736155800000LL); // 2025-01-06 09:30 UTC
    const boost::shared_ptr<const NodePolicy> policy = pdf->getPolicy();
    ASSERT_TRUE(policy);
    EXPECT_TRUE(policy->getAllowRenameAction());
    EXPECT_TRUE(policy->getAllowCreateFolderAction());
    EXPECT_TRUE(policy->getAllowDeleteAction());
    EXPECT_TRUE(policy->getAllowMoveAction());
    EXPECT_TRUE(policy->getAllowCopyAction());
    EXPECT_TRUE(policy->getAllowOpenIn());
    EXPECT_TRUE(policy->getAllowEmail());

    const std::int64_t setup = tree.idOf("Handbook/Onboarding/IT setup.txt");
    const auto rename = boost::make_shared<RenameNodeChannelNodeAction>(
        session(), NodeList{indexed("Handbook/Onboarding/IT setup.txt")});
    rename->setNewName("Laptop setup.txt");
    rename->execute();
    const auto folder
        = boost::make_shared<CreateFolderChannelNodeAction>(session(), NodeList{indexed("Handbook/Onboarding")});
    folder->setNewName("Checklists");
    folder->execute();
    const auto newFolder = [&]() -> std::optional<SyncListModel::ServerNode> {
        for (const auto& [id, node] : tree.nodes.tree()) {
            if (node.name == "Checklists") {
                return node;
            }
        }
        return std::nullopt;
    };
    ASSERT_TRUE(pumpUntil([&] { return tree.nodes.tree().at(setup).name == "Laptop setup.txt" && newFolder(); }));
    EXPECT_EQ(tree.nodes.tree().at(setup).channelPath, "Velmor Demo/Handbook/Onboarding/Laptop setup.txt");
    EXPECT_EQ(newFolder()->channelParent, tree.idOf("Handbook/Onboarding"));
    EXPECT_EQ(newFolder()->nsthread, DemoSampleTree::ChannelNsthread);
    // The device follows: the renamed document and the new folder are indexed.
    ASSERT_TRUE(pumpUntil([&] {
        const NodePtr renamed = index->getNodeFromIndex(*NodeID::makeChannelNodeID(setup));
        return renamed && renamed->getTitle() == "Laptop setup.txt"
               && index->getNodeFromIndex(*NodeID::makeChannelNodeID(newFolder()->id));
    }));
}

// The keyring is made before anything of the test process talks to the
// session bus; it and the demo server (ended by its process id) outlive the
// application.
struct KeyringAndDemoServerFirst {
    PrivateKeyringSession keyring;
    TempDir demoFolder;
    std::unique_ptr<RunningProgram> demoServer;
};

class DemoServerProgramRunTest : protected KeyringAndDemoServerFirst, public DemoLoginTest {
protected:
    void SetUp() override
    {
        if (!keyring.unavailableReason().empty()) {
            GTEST_SKIP() << "No keyring for this test: " << keyring.unavailableReason();
        }
        DemoLoginTest::SetUp();
    }

    // Starts the build tree's demo server over this process's folders and
    // bus; the lines of the account it writes, by name.
    std::map<std::string, std::string> startDemoServer()
    {
        // The test program lies three folders below the build tree.
        const boost::filesystem::path build = boost::filesystem::path(programBeside("screen_runs_tests"))
                                                  .parent_path()
                                                  .parent_path()
                                                  .parent_path()
                                                  .parent_path();
        const std::string executable = (build / "TestSupport" / "Loopback" / "Demo" / "velmor_demo_server").string();
        demoServer = std::make_unique<RunningProgram>(std::vector<std::string>{executable, demoFolder.str()});
        const boost::filesystem::path account = demoFolder.path() / "account";
        std::map<std::string, std::string> lines;
        const bool written = demoServer->started() && pumpUntil([&] {
            return boost::filesystem::exists(account) || demoServer->exitedWithin(std::chrono::milliseconds(0));
        }) && boost::filesystem::exists(account);
        if (!written) {
            return lines;
        }
        std::istringstream text(readFile(account));
        for (std::string line; std::getline(text, line);) {
            lines[line.substr(0, line.find('='))] = line.substr(line.find('=') + 1);
        }
        return lines;
    }
};

TEST_F(DemoServerProgramRunTest, TheLoginScreenOpensWithTheServerAndTheUserAndThePrintedPasswordLogsIn)
{
    const std::map<std::string, std::string> account = startDemoServer();
    ASSERT_TRUE(account.count("address") && account.count("password")) << "the demo server wrote no account";
    ASSERT_EQ(account.at("user"), kDemoUser);
    // The program's own credential store, on the test's keyring.
    ASSERT_NO_FATAL_FAILURE(startApplication(false, [](ApplicationOSX& app) {
        app.setStoredCredentials(StoredCredentials::make());
    }));

    // The demo server remembered the user name alone: no password, hash or
    // session.
    const ServerConfigPtr config = getApp()->getCurrentServerConfig();
    ASSERT_TRUE(config);
    const StoredCredentialsDataPtr stored = getApp()->getStoredCredentials()->loadCredentialsData(config);
    ASSERT_TRUE(stored);
    const StoredCredentialsDataPtr userNameOnly = StoredCredentialsData::make();
    userNameOnly->setUsername(kDemoUser);
    EXPECT_EQ(stored->toString(), userNameOnly->toString());
    EXPECT_TRUE(getApp()->getStoredCredentials()->keepsValuesAcrossRuns());

    ASSERT_NO_FATAL_FAILURE(makeScreens());
    LoginViewController& login = *host->login;
    EXPECT_EQ(login.serverUrl->text().toStdString(), hostAndPort(account.at("address")));
    EXPECT_EQ(login.username->text().toStdString(), kDemoUser);
    EXPECT_TRUE(login.password->text().isEmpty());

    answerThePrompt(0);
    type(login.password, account.at("password"));
    login.loginButton->click();
    ASSERT_TRUE(pumpUntil([&] { return host->successes == 1; })) << ::testing::PrintToString(failures());
    EXPECT_EQ(promptTitles, std::vector<std::string>({Pontrel::localized("trustManager_identity_cannot_verify")}));
    EXPECT_EQ(getApp()->getCurrentServerConfig()->getName(), DemoSampleTree::ServerName);
    ASSERT_NO_FATAL_FAILURE(firstSyncEnded());
}

} // namespace
