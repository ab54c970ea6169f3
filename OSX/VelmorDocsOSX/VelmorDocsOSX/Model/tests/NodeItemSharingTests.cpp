// The "Share" menu of node items over a real store logged in to the
// loopback server: its entries by policy and desktop, the placeholder
// copies it makes, mail hand-offs to a stand-in for xdg-email that records
// what it gets, and their audit records as the server receives them.

#include "OSX/VelmorDocsOSX/VelmorDocsOSX/Model/NodeItemOSXSharing.h"
#include "OSX/VelmorDocsOSX/VelmorDocsOSX/Model/OutlookHelper.h"
#include "OSX/VelmorDocsOSX/VelmorDocsOSX/Model/tests/SharingStoreTest.h"
#include "OSX/VelmorDocsOSX/VelmorDocsOSX/Views/QVNavigationCellHelper.h"

#include "Halvik/Async/MainRunLoop.h"
#include "Halvik/Platform/ProcessLauncher.h"
#include "TestSupport/Core/CoreLogCapture.h"
#include "TestSupport/Qt/ScratchXdgTree.h"

#include <QtWidgets/QMenu>
#include <QtWidgets/QMessageBox>

#include <atomic>
#include <cstdlib>
#include <memory>

using namespace std::chrono_literals;

namespace {

using namespace VelmorTest;
namespace fs = boost::filesystem;

// The spawning launcher, counting its starts and whether each came from
// the main thread.
class WatchedLauncher : public Halvik::ProcessLauncher {
public:
    Halvik::PromisePtr<int> launch(const std::vector<std::string>& arguments) override
    {
        ++starts;
        if (!Halvik::MainRunLoop::isMainThread()) {
            ++offMainThread;
        }
        return spawn.launch(arguments);
    }
    // Atomic because launch() may run on a thread other than the one where the test reads the
    // counts; that is the very case offMainThread looks for.
    std::atomic<int> starts{0};
    std::atomic<int> offMainThread{0};

private:
    Halvik::SpawnProcessLauncher spawn;
};

class NodeItemSharingTest : public SharingStoreTest {
protected:
    // The script's "$4" is the attachment, since the arguments are --subject, the title, --attach
    // and the path. The argument list is written under a .tmp name and renamed last, so once the
    // record file exists both it and the attachment copy are complete. The status file is read
    // when the script runs, so a test can still change the outcome after this constructor.
    NodeItemSharingTest()
    {
        // The stand-in writes its arguments, one a line, and a copy of the
        // attachment, then exits with the status the test chose.
        xdg.addPathShim("xdg-email", "printf '%s\\n' \"$@\" > \"" + record.string() + ".tmp\" && cp \"$4\" \""
                                         + attached.string() + "\" && mv \"" + record.string() + ".tmp\" \""
                                         + record.string() + "\" && exit $(cat \"" + status.string() + "\")");
        writeFile(status, "0");
        Halvik::ProcessLauncher::setShared(launcher);
    }
    // The shared launcher is taken back here, before the fixture's own members are destroyed and
    // before the base destructors run.
    ~NodeItemSharingTest() override { Halvik::ProcessLauncher::setShared(nullptr); }

    // The call's result with the desktop's programs on PATH, or with none.
    template <class Call>
    auto withMailProgram(bool present, Call call)
    {
        // A copy, because the pointer getenv returns may no longer hold the old value once setenv
        // has replaced PATH.
        const std::string fullPath = std::getenv("PATH");
        const fs::path nothing = xdg.root() / "no-programs";
        // The folder exists and stays empty, so a lookup along PATH finds no program at all.
        // Making it again on a later call does no harm.
        fs::create_directories(nothing);
        ::setenv("PATH", present ? fullPath.c_str() : nothing.c_str(), 1);
        // The result is held in a variable so that PATH can be put back before returning. The call
        // must therefore return a value, and whatever it looks up on PATH must happen inside it.
        auto result = call();
        ::setenv("PATH", fullPath.c_str(), 1);
        return result;
    }

    static std::vector<std::string> titles(const QMenu* menu)
    {
        std::vector<std::string> found;
        for (const QAction* entry : menu->actions()) {
            found.push_back(entry->text().toStdString());
        }
        return found;
    }

    // Gives the first entry whose text is exactly the title, or null; the contextual menu test
    // uses the null to tell that "Share" is absent.
    static QAction* entryTitled(QMenu& menu, const std::string& title)
    {
        for (QAction* entry : menu.actions()) {
            if (entry->text().toStdString() == title) {
                return entry;
            }
        }
        return nullptr;
    }

    // The entries of the audit log that the server received, after a send.
    std::size_t emailEntriesSent()
    {
        // Each call sends the log again and waits for the queues, so it can be polled. The result
        // counts what the server model holds so far, not just what this send added.
        session->sendAuditLogsAndUpdateSecurityPolicies();
        EXPECT_TRUE(drainNamedQueues(30s));
        std::size_t count = 0;
        for (const std::string& entry : audit.entries()) {
            // The quotes are part of the search, so a longer name that merely contains file_email
            // does not count. The comparison adds 1 for an entry that has it, however often it
            // occurs there.
            count += entry.find("\"file_email\"") != std::string::npos;
        }
        return count;
    }

    std::vector<std::string> recordedArguments() const
    {
        std::vector<std::string> lines;
        std::string text = readFile(record);
        // A line counts only when its newline is found, so text after the last newline is dropped.
        // "--subject\nMinutes.txt\n" gives two lines and an empty record gives none. An argument
        // with a newline inside would come out as two.
        for (std::size_t start = 0, end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
            lines.push_back(text.substr(start, end - start));
        }
        return lines;
    }

    // Must stay the first member: the three paths below are built from xdg.root(), and members are
    // initialised in the order they are declared.
    ScratchXdgTree xdg;
    const fs::path record = xdg.root() / "xdg-email-arguments";
    const fs::path attached = xdg.root() / "xdg-email-attachment";
    const fs::path status = xdg.root() / "xdg-email-status";
    // Shared with the process-wide launcher setting, so the tests can read the counts of the same
    // object that does the launching.
    const std::shared_ptr<WatchedLauncher> launcher = std::make_shared<WatchedLauncher>();
};

TEST_F(NodeItemSharingTest, TheMenuOffersWhatThePolicyAndTheDesktopAllow)
{
    ASSERT_NO_FATAL_FAILURE(startSharingStore());
    EXPECT_FALSE(OutlookHelper::outlookIsAvailable());
    struct Row {
        const char* what;
        NodePtr node;
        bool mailProgram;
        // No value means that no menu is made at all; an empty list means a menu without entries.
        // The first and the last row differ in just this.
        std::optional<std::vector<std::string>> entries;
    };
    const Row rows[] = {
        {"a folder", folder(900, "Reports", std::nullopt, Links), true, std::nullopt},
        {"links forbidden", document(901, "Memo.txt", std::nullopt, "memo", NoLinks), true,
         std::vector<std::string>{"Email"}},
        {"links allowed", document(902, "Plan.txt", std::nullopt, "plan", Links), true,
         std::vector<std::string>{"Share Link...", "Email"}},
        {"no mail program, links forbidden", document(903, "Note.txt", std::nullopt, "note", NoLinks), false,
         std::vector<std::string>{}},
    };
    for (const Row& row : rows) {
        const auto item = itemOf(row.node);
        // The menu is built while PATH is changed and checked after it is back, so the entries
        // must be settled during sharingMenu() itself. The caller owns the returned menu.
        const std::unique_ptr<QMenu> menu(
            withMailProgram(row.mailProgram, [&] { return NodeItemOSX::sharingMenu(*item); }));
        if (!row.entries) {
            EXPECT_FALSE(menu) << row.what;
            EXPECT_TRUE(NodeItemOSX::sharingURL(*item).empty()) << row.what;
            continue;
        }
        ASSERT_TRUE(menu) << row.what;
        EXPECT_EQ(menu->title(), "Share");
        EXPECT_EQ(titles(menu.get()), *row.entries) << row.what;
    }
}

// A node item's contextual menu, with the actions this store offers for a
// document of a read-only channel: "Share" with the sharing menu's entries
// where that menu has any, and separators never doubled or trailing.
TEST_F(NodeItemSharingTest, TheContextualMenuOffersItsActionsInOrderWithShareWhereTheSharingMenuHasEntries)
{
    ASSERT_NO_FATAL_FAILURE(startSharingStore());
    struct Row {
        const char* what;
        NodePtr node;
        bool mailProgram;
        std::vector<std::string> menu;
        std::vector<std::string> shareEntries;
    };
    const std::vector<std::string> withShare{"Open", "-", "Preview", "-", "Share", "-", "Copy"};
    const Row rows[] = {
        {"links allowed", document(902, "Plan.txt", std::nullopt, "plan", Links), true, withShare,
         {"Share Link...", "Email"}},
        {"links forbidden", document(901, "Memo.txt", std::nullopt, "memo", NoLinks), true, withShare, {"Email"}},
        {"an empty sharing menu", document(903, "Note.txt", std::nullopt, "note", NoLinks), false,
         {"Open", "-", "Preview", "-", "Copy"}, {}},
    };
    for (const Row& row : rows) {
        const auto item = itemOf(row.node);
        // Holds for the third row as well, so the missing "Share" there comes from the lack of a
        // mail program and not from an item that cannot be mailed.
        ASSERT_TRUE(item->canEmail()) << row.what;
        NodeItemBrowserCellHelper helper(nullptr, item);
        QMenu* menu = withMailProgram(row.mailProgram, [&] { return helper.contextualMenu(); });
        ASSERT_TRUE(menu) << row.what;
        std::vector<std::string> shown;
        for (const QAction* entry : menu->actions()) {
            shown.push_back(entry->isSeparator() ? "-" : entry->text().toStdString());
        }
        EXPECT_EQ(shown, row.menu) << row.what;
        if (QAction* share = entryTitled(*menu, "Share")) {
            ASSERT_TRUE(share->menu()) << row.what;
            EXPECT_EQ(titles(share->menu()), row.shareEntries) << row.what;
        }
    }
}

TEST_F(NodeItemSharingTest, EachMenuMakesItsOwnPlaceholderAndDropsTheStillEmptyOne)
{
    ASSERT_NO_FATAL_FAILURE(startSharingStore());
    const std::set<std::string> before = nonsecureEntries();
    // Used as it stands in a path, this title would climb out of its folder. The check two levels
    // up from the file, against the non-secure folder, fails if a slash or a ".." of the title
    // survives in the path.
    const auto item = itemOf(document(910, "a/../../b", std::nullopt, "escaping title", NoLinks));
    std::unique_ptr<QMenu> first(NodeItemOSX::sharingMenu(*item));
    ASSERT_TRUE(first);
    const fs::path firstPath = NodeItemOSX::sharingURL(*item);
    EXPECT_EQ(firstPath.parent_path().parent_path(), DataPaths::getNonsecureFilePath());
    EXPECT_TRUE(fs::is_regular_file(firstPath));
    EXPECT_EQ(fs::file_size(firstPath), 0u);

    // The first menu is still alive here, so its placeholder goes because a newer one is made and
    // not because its menu was destroyed.
    std::unique_ptr<QMenu> second(NodeItemOSX::sharingMenu(*item));
    const fs::path secondPath = NodeItemOSX::sharingURL(*item);
    EXPECT_NE(secondPath, firstPath);
    EXPECT_EQ(secondPath.parent_path().parent_path(), DataPaths::getNonsecureFilePath());
    EXPECT_FALSE(fs::exists(firstPath.parent_path())) << "the empty placeholder and its folder go";
    EXPECT_TRUE(fs::exists(secondPath));

    NodeItemOSX::cleanupOSX(*item);
    EXPECT_FALSE(fs::exists(secondPath));
    EXPECT_TRUE(NodeItemOSX::sharingURL(*item).empty());
    second.reset();
    first.reset();
    // The condition never holds, so this simply runs the event loop for 10 ms before the folder is
    // compared with its first state.
    pumpQtUntil([] { return false; }, 10ms);
    EXPECT_EQ(nonsecureEntries(), before);
}

TEST_F(NodeItemSharingTest, AMailShareHandsTheDecryptedCopyToTheMailProgramAndIsAuditedOnce)
{
    ASSERT_NO_FATAL_FAILURE(startSharingStore());
    const std::string minutes = "Minutes: the budget was agreed.";
    const NodePtr node = document(920, "Minutes.txt", std::nullopt, minutes, NoLinks);
    ASSERT_NO_FATAL_FAILURE(download(node));
    const auto item = itemOf(node);
    std::unique_ptr<QMenu> menu(NodeItemOSX::sharingMenu(*item));
    ASSERT_TRUE(menu);
    const std::string path = NodeItemOSX::sharingURL(*item);
    QAction* mail = entryTitled(*menu, "Email");
    ASSERT_TRUE(mail);
    mail->trigger();
    // The record shows that the script has copied the attachment, not that its exit has been
    // noticed. That is why the audit entry below is waited for separately.
    ASSERT_TRUE(pumpQtUntil([&] { return fs::exists(record); }, 30s));
    EXPECT_EQ(recordedArguments(), (std::vector<std::string>{"--subject", "Minutes.txt", "--attach", path}));
    EXPECT_EQ(readFile(attached), minutes);
    EXPECT_EQ(readFile(path), minutes) << "the shared copy stays for the mail program";
    EXPECT_EQ(launcher->offMainThread, 0);
    // The send is repeated on each poll because the audit entry may be written after an earlier
    // send. Waiting for exactly 1 also fails when the share is logged twice.
    ASSERT_TRUE(pumpQtUntil([&] { return emailEntriesSent() == 1; }, 30s));

    // A second menu keeps the filled copy.
    std::unique_ptr<QMenu> again(NodeItemOSX::sharingMenu(*item));
    EXPECT_EQ(readFile(path), minutes);
}

TEST_F(NodeItemSharingTest, AMailProgramThatFailsGivesTheAlertAndNoAuditRecord)
{
    ASSERT_NO_FATAL_FAILURE(startSharingStore());
    // Read by the script as it exits: the program starts and records its arguments as usual, then
    // ends with status 4.
    writeFile(status, "4");
    const NodePtr node = document(930, "Contract.txt", std::nullopt, "terms", NoLinks);
    ASSERT_NO_FATAL_FAILURE(download(node));
    const auto item = itemOf(node);
    std::unique_ptr<QMenu> menu(NodeItemOSX::sharingMenu(*item));
    ASSERT_TRUE(menu);
    std::string alertTitle;
    // Set up before the trigger, so that the answer is ready whenever the modal box opens. The
    // window title serves as a fallback where the box has no text, since the wait below ends on a
    // title that is not empty.
    answerModalBox(0, [&](QMessageBox& box) {
        alertTitle = box.text().toStdString();
        if (alertTitle.empty()) {
            alertTitle = box.windowTitle().toStdString();
        }
    });
    entryTitled(*menu, "Email")->trigger();
    ASSERT_TRUE(pumpQtUntil([&] { return !alertTitle.empty(); }, 30s));
    EXPECT_NE(alertTitle.find("Error sharing file"), std::string::npos) << alertTitle;
    EXPECT_EQ(emailEntriesSent(), 0u);
}

TEST_F(NodeItemSharingTest, AShareOfADocumentNotYetDownloadedRunsOnceWhenItArrives)
{
    ASSERT_NO_FATAL_FAILURE(startSharingStore());
    const std::string text = "Arrives later.";
    const NodePtr node = document(940, "Later.txt", std::nullopt, text, NoLinks);
    // Closed before the data is asked for, so the download cannot finish before the share is
    // triggered.
    files.closeGate();
    const NodeDataHandlePtr handle = store->getNodeDataFactory()->getNodeData(*node);
    ASSERT_TRUE(handle);
    const auto item = itemOf(node);
    std::unique_ptr<QMenu> menu(NodeItemOSX::sharingMenu(*item));
    ASSERT_TRUE(menu);
    entryTitled(*menu, "Email")->trigger();
    pumpQtUntil([] { return false; }, 200ms);
    EXPECT_EQ(launcher->starts, 0);

    files.openGate();
    ASSERT_TRUE(pumpQtUntil([&] { return fs::exists(record); }, 30s));
    EXPECT_EQ(readFile(attached), text);
    EXPECT_EQ(launcher->starts, 1);
    EXPECT_EQ(launcher->offMainThread, 0);

    // The same data placed again shares nothing more.
    handle->getData()->fileEmplaced();
    // Time for a second share to reach the launcher: first the named queues run empty, then the
    // event loop turns. Without both waits the count of 1 could be read too early.
    ASSERT_TRUE(drainNamedQueues(30s));
    pumpQtUntil([] { return false; }, 200ms);
    EXPECT_EQ(launcher->starts, 1);
}

TEST_F(NodeItemSharingTest, CopyingOntoAFilledFileLeavesItAndRemovesTheFreshCopy)
{
    ASSERT_NO_FATAL_FAILURE(startSharingStore());
    const NodePtr node = document(950, "Draft.txt", std::nullopt, "new text", NoLinks);
    ASSERT_NO_FATAL_FAILURE(download(node));
    const auto item = itemOf(node);
    const auto earlier = boost::make_shared<TemporaryNonsecureFile>("Draft.txt");
    writeFile(earlier->getNonsecureFilePath(), "earlier share");
    // Taken after the earlier file was made, so that file belongs to the expected state and any
    // other path is a copy left behind.
    const std::set<std::string> before = nonsecureEntries();

    NodeItemOSX::copyFileTo(*item, earlier->getNonsecureFilePath().string());
    EXPECT_EQ(readFile(earlier->getNonsecureFilePath()), "earlier share");
    EXPECT_EQ(nonsecureEntries(), before);

    // Over an empty placeholder the copy takes its place.
    writeFile(earlier->getNonsecureFilePath(), "");
    NodeItemOSX::copyFileTo(*item, earlier->getNonsecureFilePath().string());
    EXPECT_EQ(readFile(earlier->getNonsecureFilePath()), "new text");
    // The set holds paths and not contents, so it shows that the copy took over the existing name
    // and left no second file or folder.
    EXPECT_EQ(nonsecureEntries(), before);
}

} // namespace
