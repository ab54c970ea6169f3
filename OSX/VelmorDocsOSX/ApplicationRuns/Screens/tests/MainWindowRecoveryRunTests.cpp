// The documents a run of the program left in editing, recovered by the main
// window of the next run: a child process of this test signs in to the
// loopback server, checks out three documents and ends without signing out;
// the server then no longer lets the user change the third. The test's own
// run opens the store the child left and asks about the other two.

#include "OSX/VelmorDocsOSX/ApplicationRuns/Screens/tests/ScreenRunTest.h"
#include "OSX/VelmorDocsOSX/VelmorDocsOSX/ViewControllers/MainWindowController.h"

#include "Keldar/Data/EditableDocument.h"
#include "Keldar/Data/Node.h"
#include "Keldar/Data/NodeData/NodeData.h"
#include "Keldar/Data/NodeData/NodeDataFactory.h"
#include "Keldar/Data/NodeData/NodeDataHandle.h"
#include "Keldar/Data/NodeFactory.h"
#include "Keldar/Server/EditingManager.h"
#include "Pontrel/ModelExtensions/Forms/Localized.h"
#include "TestSupport/ChildProcess.h"
#include "TestSupport/Qt/ScratchXdgTree.h"

#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QMessageBox>

#include <cstdio>
#include <cstdlib>
#include <optional>

using namespace std::chrono_literals;

namespace {

using namespace VelmorTest;
namespace fs = boost::filesystem;

// The child's parent server and the anchor it trusts.
const char* const kRecoveryChildServer = "VELMOR_RECOVERY_CHILD_SERVER";
const char* const kRecoveryChildAnchor = "VELMOR_RECOVERY_CHILD_ANCHOR";

class MainWindowRecoveryRunTest : public ScreenRunTest {
protected:
    ~MainWindowRecoveryRunTest() override { window.reset(); }

    // A run as the child process does only the child's part.
    void SetUp() override
    {
        ScreenRunTest::SetUp();
        if (const char* url = std::getenv(kRecoveryChildServer); url && !IsSkipped()) {
            checkOutAndEnd(url);
        }
    }

    static NodeIDPtr channelNode(std::int64_t id) { return NodeID::makeChannelNodeID(id); }
    static NodePtr storedNode(std::int64_t id)
    {
        const DataStorePtr store = getApp()->getDataStore();
        return store ? store->getNodeFactory()->getNode(channelNode(id)) : NodePtr();
    }
    static EditingManagerPtr editing() { return getApp()->getDataStore()->getEditingManager(); }

    // Documents are opened in other programs only under a policy that allows it.
    bool openInAllowed()
    {
        return pumpMainLoopUntil(
            [] {
                const ServerPtr current = getApp()->getServer();
                const SecurityPolicyConstPtr policy = current ? current->getSecurityPolicy() : SecurityPolicyConstPtr();
                return policy && policy->getAllowOpenIn();
            },
            60s);
    }

    std::vector<std::int64_t> documents() const
    {
        return {corpus.documents[0], corpus.documents[1], corpus.documents[2]};
    }

    void setWritable(std::int64_t id, bool writable)
    {
        SyncListModel::ServerNode record = nodes.tree().at(id);
        record.writable = writable;
        nodes.putNode(record);
    }

    // The child's part: signed in and synced, each document downloaded and
    // checked out ("copy <path>" each), then the process ends as a killed
    // program does, leaving the documents in editing.
    [[noreturn]] void checkOutAndEnd(const std::string& url)
    {
        RequestIOS2Delegate::setTestAnchorFile(std::getenv(kRecoveryChildAnchor));
        startApplication();
        const bool online = getApp()->login(kEditor, kEditorPassword, ServerAddress::make(url));
        firstSyncEnded();
        if (!online || HasFatalFailure() || !openInAllowed()) {
            std::printf("no session\n");
            std::fflush(stdout);
            std::_Exit(3);
        }
        for (const std::int64_t id : documents()) {
            const NodePtr node = storedNode(id);
            EditableDocumentPtr document;
            if (node) {
                // The first checkout of a document not on the device starts its download.
                editing()->checkoutDocument(node, false, "");
                const NodeDataHandlePtr data = getApp()->getDataStore()->getNodeDataFactory()->getNodeData(*node);
                if (data && pumpMainLoopUntil([&] { return data->getData()->isFilePresent(); }, 60s)) {
                    drainNamedQueues();
                    document = editing()->checkoutDocument(node, false, "");
                }
            }
            if (!document) {
                std::printf("no checkout of %lld\n", static_cast<long long>(id));
                std::fflush(stdout);
                std::_Exit(4);
            }
            std::printf("copy %s\n", document->getFilePath().c_str());
        }
        drainNamedQueues();
        std::fflush(stdout);
        std::_Exit(0);
    }

    // The copies the child left, in the order of `documents()`.
    std::vector<fs::path> runChild()
    {
        ChildProcessOptions options;
        options.environment = {std::string(kRunsParentHome) + "=" + home.folder.path().string(),
                               std::string(kRecoveryChildServer) + "=" + server.url(),
                               std::string(kRecoveryChildAnchor) + "=" + server.anchorFile().string()};
        options.errorFile = (home.folder / "child-stderr").string();
        const std::string self = fs::read_symlink("/proc/self/exe").string();
        const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
        const ChildProcessRun child = runChildProcess(
            {self, std::string("--gtest_filter=") + test->test_suite_name() + "." + test->name()}, options);
        std::vector<fs::path> copies;
        std::string all;
        for (const std::string& line : child.lines) {
            all += line + "\n";
            if (line.rfind("copy ", 0) == 0) {
                copies.emplace_back(line.substr(5));
            }
        }
        EXPECT_EQ(child.exitCode, 0) << all << readFile(home.folder / "child-stderr");
        EXPECT_EQ(copies.size(), 3u) << all;
        return copies;
    }

    // The child's run and this one's: the three documents left in editing,
    // the third then read-only on the server; signed in again over the
    // child's store, synced, with a desktop whose PDF viewer records the
    // file it is given. The copies, in the order of `documents()`.
    std::vector<fs::path> leaveThreeInEditingAndSignInAgain()
    {
        policies.setMember("allowOpenIn", "true");
        const std::vector<std::int64_t> ids = documents();
        for (const std::int64_t id : ids) {
            setWritable(id, true);
        }
        const std::vector<fs::path> copies = runChild();
        for (const fs::path& copy : copies) {
            EXPECT_TRUE(fs::exists(copy)) << copy;
        }
        setWritable(ids[2], false);
        if (copies.size() != 3u || HasFailure()) {
            return {};
        }

        startApplication();
        login();
        firstSyncEnded();
        if (HasFatalFailure()) {
            return {};
        }
        EXPECT_TRUE(pumpUntil([&] {
            const NodePtr third = storedNode(ids[2]);
            return third && third->isWritableDefined() && !third->getWritable(true);
        })) << "the sync did not bring the third document's change";
        EXPECT_EQ(editing()->getUnattachedDocuments().size(), 3u);
        EXPECT_TRUE(openInAllowed());

        desktop.emplace();
        const fs::path viewer = desktop->root() / "velmor-viewer";
        writeFile(viewer, "#!/bin/sh\nprintf '%s\\n' \"$1\" > \"" + received.string() + ".tmp\"\nmv \""
                              + received.string() + ".tmp\" \"" + received.string() + "\"\n");
        fs::permissions(viewer, fs::owner_all);
        desktop->setDefaultApplication("application/pdf", "velmor-viewer", viewer);
        return HasFailure() ? std::vector<fs::path>() : copies;
    }

    std::string promptFor(std::int64_t id) const
    {
        return QString::fromStdString(Pontrel::localized("kvq.reattach.prompt"))
            .arg(QString::fromStdString(storedNode(id)->getTitle()))
            .toStdString();
    }

    struct Box {
        std::string text;
        std::vector<std::string> buttons;
        bool reopenedBefore = false;
    };
    // Each box answered with the button at its position in turn (-1: ended
    // with no button pressed, as the program quitting while it is open ends it).
    void answerInTurn(std::vector<int> positions)
    {
        if (positions.empty()) {
            return;
        }
        whenModalBoxOpens([this, positions](QMessageBox& shown) {
            Box box{shown.informativeText().toStdString(), {}, fs::exists(received)};
            for (QAbstractButton* button : shown.buttons()) {
                box.buttons.push_back(button->text().toStdString());
            }
            boxes.push_back(box);
            answerInTurn(std::vector<int>(positions.begin() + 1, positions.end()));
            if (positions.front() < 0) {
                shown.done(0);
            } else {
                clickBoxButton(shown, positions.front());
            }
        });
    }

    std::vector<Box> boxes;
    fs::path received = home.folder / "received";
    std::optional<ScratchXdgTree> desktop;
    std::unique_ptr<MainWindowController> window;
};

} // namespace

TEST_F(MainWindowRecoveryRunTest, TheNextSignInAsksAboutTheWritableDocumentsAndDiscardsTheOther)
{
    const std::vector<fs::path> copies = leaveThreeInEditingAndSignInAgain();
    ASSERT_EQ(copies.size(), 3u);
    const std::vector<std::int64_t> ids = documents();

    // Recover the first, forget the second; the window made over the
    // signed-in session attaches its store and asks.
    answerInTurn({0, 1});
    window = std::make_unique<MainWindowController>();
    window->window();
    ASSERT_TRUE(pumpUntil([&] { return boxes.size() == 2 && fs::exists(received); }, 60s)) << boxes.size();

    for (std::size_t i = 0; i < boxes.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(boxes[i].text, promptFor(ids[i]));
        EXPECT_EQ(boxes[i].buttons, (std::vector<std::string>{Pontrel::localized("osx.recover"),
                                                              Pontrel::localized("osx.forget")}));
        EXPECT_FALSE(boxes[i].reopenedBefore) << "reopened before the last answer";
    }
    EXPECT_EQ(readFile(received), copies[0].string() + "\n");
    EXPECT_TRUE(editing()->isDocumentCheckedOut(storedNode(ids[0])));
    EXPECT_TRUE(fs::exists(copies[0]));
    EXPECT_FALSE(fs::exists(copies[1]));
    EXPECT_FALSE(fs::exists(copies[2]));
    EXPECT_TRUE(editing()->getUnattachedDocuments().empty());
    EXPECT_EQ(editing()->getDocumentEditCount(), 1);
}

TEST_F(MainWindowRecoveryRunTest, ABoxEndedWithoutAButtonKeepsTheCopyForTheSignInAfter)
{
    const std::vector<fs::path> copies = leaveThreeInEditingAndSignInAgain();
    ASSERT_EQ(copies.size(), 3u);
    const std::vector<std::int64_t> ids = documents();

    answerInTurn({-1, 1});
    window = std::make_unique<MainWindowController>();
    window->window();
    ASSERT_TRUE(pumpUntil([&] { return boxes.size() == 2 && editing()->getUnattachedDocuments().size() == 1; }, 60s))
        << boxes.size();
    EXPECT_EQ(boxes[0].text, promptFor(ids[0]));
    EXPECT_TRUE(fs::exists(copies[0]));
    EXPECT_FALSE(fs::exists(copies[1]));
    EXPECT_EQ(editing()->getUnattachedDocuments()[0]->getNodeID()->toString(), channelNode(ids[0])->toString());
    EXPECT_FALSE(fs::exists(received));

    // Offered again at the next sign-in, and this time forgotten.
    ASSERT_NO_FATAL_FAILURE(logout());
    boxes.clear();
    answerInTurn({1});
    ASSERT_NO_FATAL_FAILURE(login());
    ASSERT_TRUE(pumpUntil([&] { return boxes.size() == 1 && !fs::exists(copies[0]); }, 60s)) << boxes.size();
    EXPECT_EQ(boxes[0].text, promptFor(ids[0]));
    EXPECT_TRUE(editing()->getUnattachedDocuments().empty());
    EXPECT_FALSE(fs::exists(received));
}
