/*
 * Checks when QVProcessMonitor closes a checked-out copy after the program editing it has exited.
 * Tests that register with false as the last argument use made-up process ids and report the exit
 * themselves; those that pass true hand over a real child shell for the monitor to follow. The
 * fixture installs fake core objects in the application singleton, and they record their calls in
 * one shared log. The closes method reads that log back as the nodes whose copies were closed,
 * which is what most checks compare.
 */
#include "OSX/VelmorDocsOSX/VelmorDocsOSX/Util/QVProcessMonitor.h"

#include "Keldar/Data/NodeIDTypes.h"
#include "Keldar/Data/tests/NodeComponentDoubles.h"
#include "Keldar/JSON/JsonWrapper.h"
#include "Keldar/tests/TestApplication.h"
#include "TestSupport/Qt/QtTestSupport.h"
#include "TestSupport/TestSupport.h"

#include <boost/filesystem/operations.hpp>
#include <boost/make_shared.hpp>
#include <gtest/gtest.h>

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <fstream>

extern char** environ;

namespace {

using namespace VelmorTest;
using MonitorCalls = std::vector<std::string>;

NodePtr editedNode(NodeID::value_t value)
{
    return boost::make_shared<Node>(NodeIDConcreteType<NodeIDTypes::ChannelNode_type>(value),
                                    JsonWrapper(R"({"name": "n"})"), boost::shared_ptr<Server>());
}

// A child of this test: sh running the script with the arguments.
pid_t startShell(const std::string& script, const std::vector<std::string>& arguments = {})
{
    // With sh -c the word after the script becomes $0, so the second "sh" fills that place and the
    // caller's arguments start at $1.
    std::vector<std::string> words{"sh", "-c", script, "sh"};
    words.insert(words.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (std::string& word : words) {
        // These pointers refer into words, which must therefore not change or go away before the
        // spawn call.
        argv.push_back(word.data());
    }
    argv.push_back(nullptr);
    pid_t pid = -1;
    EXPECT_EQ(::posix_spawnp(&pid, "sh", nullptr, nullptr, argv.data(), environ), 0);
    return pid;
}

// Waits after the kill so that no zombie stays behind and the child's open files are released on
// return.
void endChild(pid_t pid)
{
    ::kill(pid, SIGKILL);
    int status = 0;
    ::waitpid(pid, &status, 0);
}

// The editing side of the core with a recording editing manager: a close
// shows as the checked-out document's notifyDocumentClosed.
struct QVProcessMonitorTest : ::testing::Test {
    // The members are built before this body runs, so the copy's path is already known. The file
    // is really written, because one test has another process open it.
    QVProcessMonitorTest()
    {
        dataStore->editingManager = editing;
        server->dataStore = dataStore;
        TestApplication::instance().setServer(server);
        TestApplication::instance().setDataStore(dataStore);
        editing->document = boost::make_shared<FakeEditableDocument>(log, copy.string());
        editing->checkedOut = true;
        std::ofstream(copy.string()) << "minutes";
    }
    ~QVProcessMonitorTest() override
    {
        // The singleton outlives the fixture, so the fakes are taken out before the members are
        // destroyed and the next test starts without them.
        TestApplication::instance().setServer(nullptr);
        TestApplication::instance().setDataStore(nullptr);
    }

    // The nodes whose copies were closed, in order.
    MonitorCalls closes() const
    {
        // The log entry for a close names no node, so each close is credited to the latest
        // checkout before it.
        MonitorCalls result;
        std::string checkedOutNode;
        for (const std::string& call : log->calls()) {
            if (call.rfind("EditingManager.checkoutDocument(", 0) == 0) {
                // The prefix is 32 characters long and the node's name runs to the first comma, so
                // a call starting "EditingManager.checkoutDocument(ChannelNode-2," yields
                // "ChannelNode-2".
                checkedOutNode = call.substr(32, call.find(',') - 32);
            } else if (call == "EditableDocument.notifyDocumentClosed()") {
                result.push_back(checkedOutNode);
            }
        }
        return result;
    }

    CallLogPtr log = boost::make_shared<CallLog>();
    boost::shared_ptr<FakeServer> server = boost::make_shared<FakeServer>();
    boost::shared_ptr<FakeDataStore> dataStore = boost::make_shared<FakeDataStore>();
    boost::shared_ptr<FakeEditingManager> editing = boost::make_shared<FakeEditingManager>(log);
    TempDir scratch;
    // Declared after scratch because its initialiser uses that folder; members are initialised in
    // declaration order.
    boost::filesystem::path copy = scratch.path() / "Minutes.odt";
};

TEST_F(QVProcessMonitorTest, OnlyTheLastNodeOfARegisteredProcessIsClosedOnItsExit)
{
    QVProcessMonitor monitor(std::chrono::milliseconds(0));
    const NodePtr first = editedNode(1);
    const NodePtr second = editedNode(2);
    NodePtr removed = editedNode(3);

    // An exit nobody registered for must not touch the core at all.
    monitor.notifyApplicationHasTerminated(4242);
    EXPECT_TRUE(log->calls().empty());

    ASSERT_TRUE(monitor.registerApplicationForNode(4242, first, copy.string(), false));
    // Registering the same process again replaces the node, so its exit closes node 2 and leaves
    // node 1 alone.
    ASSERT_TRUE(monitor.registerApplicationForNode(4242, second, copy.string(), false));
    monitor.notifyApplicationHasTerminated(4242);
    EXPECT_EQ(closes(), (MonitorCalls{"ChannelNode-2"}));
    EXPECT_FALSE(monitor.isRegistered(4242));
    // The first exit removed the registration, so a repeated one adds no second close.
    monitor.notifyApplicationHasTerminated(4242);
    EXPECT_EQ(closes().size(), 1u);

    const MonitorCalls before = log->calls();
    monitor.registerApplicationForNode(4343, removed, copy.string(), false);
    // Drops the test's own reference to the node. The log must then stay exactly as it was, so not
    // even a checkout is made for a node that has gone.
    removed.reset();
    monitor.notifyApplicationHasTerminated(4343);
    EXPECT_EQ(log->calls(), before);
}

// Each case leaves the copy open: the close goes to the watcher, logout or
// recovery instead.
TEST_F(QVProcessMonitorTest, AnExitThatMayNotEndTheEditLeavesTheCopyOpen)
{
    // Each row turns on one obstacle and leaves the other two off, so the missing close can be
    // traced to it.
    struct Case {
        const char* what;
        std::chrono::milliseconds window;
        bool modified;
        bool heldByAnother;
    };
    const Case cases[] = {
        {"editor quit within the hand-off window", std::chrono::hours(1), false, false},
        {"changes not yet taken by the uploader", std::chrono::milliseconds(0), true, false},
        {"another process still holds the copy", std::chrono::milliseconds(0), false, true},
    };
    const NodePtr node = editedNode(5);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        editing->modified = c.modified;
        pid_t holder = -1;
        if (c.heldByAnother) {
            // The shell opens the copy on descriptor 3 and only then writes the ready file, so
            // once that file exists the copy is held. The final exec keeps the descriptor and the
            // process id, so killing that id ends the holder itself.
            holder = startShell("exec 3<\"$1\"; echo held > \"$2\"; exec sleep 60",
                                {copy.string(), (scratch.path() / "ready").string()});
            ASSERT_TRUE(pumpQtUntil([&] { return boost::filesystem::exists(scratch.path() / "ready"); }));
        }
        QVProcessMonitor monitor(c.window);
        ASSERT_TRUE(monitor.registerApplicationForNode(5151, node, copy.string(), false));
        monitor.notifyApplicationHasTerminated(5151);
        // The holder is ended only after the exit was reported, since it must have the copy open
        // while the monitor decides.
        if (holder > 0) {
            endChild(holder);
        }
        EXPECT_TRUE(closes().empty());
        // The registration goes even when the copy stays open.
        EXPECT_FALSE(monitor.isRegistered(5151));
    }
    // The same exit with none of them closes the copy.
    editing->modified = false;
    QVProcessMonitor monitor(std::chrono::milliseconds(0));
    ASSERT_TRUE(monitor.registerApplicationForNode(5151, node, copy.string(), false));
    monitor.notifyApplicationHasTerminated(5151);
    EXPECT_EQ(closes(), (MonitorCalls{"ChannelNode-5"}));
}

TEST_F(QVProcessMonitorTest, AWatchedChildIsReapedAndItsExitClosesTheCopyOnce)
{
    qtApplication();
    QVProcessMonitor monitor(std::chrono::milliseconds(0));
    const NodePtr node = editedNode(7);
    const std::string release = (scratch.path() / "release").string();
    // The child loops until the release file appears, so it is certain to be alive while it is
    // being registered.
    const pid_t editor = startShell("while [ ! -e \"$1\" ]; do sleep 0.05; done", {release});
    ASSERT_TRUE(monitor.registerApplicationForNode(editor, node, copy.string(), true));
    EXPECT_TRUE(monitor.isRegistered(editor));
    std::ofstream(release) << "quit";
    // The exit arrives through the event loop, so the test turns it until the registration has
    // gone.
    ASSERT_TRUE(pumpQtUntil([&] { return !monitor.isRegistered(editor); }, std::chrono::seconds(30)));
    EXPECT_EQ(closes(), (MonitorCalls{"ChannelNode-7"}));
    int status = 0;
    // Had the monitor not collected the child, this would return its process id; -1 with ECHILD
    // shows there is nothing left to wait for.
    EXPECT_EQ(::waitpid(editor, &status, WNOHANG), -1);
    EXPECT_EQ(errno, ECHILD);
}

TEST_F(QVProcessMonitorTest, AProcessThatCannotBeFollowedIsNotRegistered)
{
    qtApplication();
    QVProcessMonitor monitor;
    const pid_t gone = startShell("exit 0");
    int status = 0;
    // Collecting the child here means its id no longer names a process that the monitor could wait
    // for.
    ASSERT_EQ(::waitpid(gone, &status, 0), gone);
    EXPECT_FALSE(monitor.registerApplicationForNode(gone, editedNode(8), copy.string(), true));
    EXPECT_FALSE(monitor.isRegistered(gone));
}

} // namespace
