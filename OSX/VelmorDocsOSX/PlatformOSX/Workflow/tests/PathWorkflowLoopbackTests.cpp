// The browse state's path workflow over a real login: the core's searches,
// search term and workspaces, and the headless platform workflow that the
// program registers, which leaves searching to the screens and accepts
// every first sync.

#include "Keldar/Data/Node.h"
#include "Keldar/Data/NodeFactory.h"
#include "Keldar/Data/NodeSource/SearchFactory.h"
#include "Keldar/Data/NodeSource/WorkspaceSourceImpl.h"
#include "Keldar/Data/Search.h"
#include "Keldar/Data/tests/SyncControllerRecorder.h"
#include "Keldar/Server/tests/TestRequest.h"
#include "Keldar/Workflow/ConfirmSync.h"
#include "Keldar/Workflow/tests/AnswerRecordingRun.h"
#include "OSX/VelmorDocsOSX/PlatformOSX/Workflow/LoginWorkflowOSX.h"
#include "OSX/VelmorDocsOSX/PlatformOSX/Workflow/PathWorkflowOSX.h"
#include "OSX/VelmorDocsOSX/PlatformOSX/Workflow/PlatformWorkflows.h"
#include "OSX/VelmorDocsOSX/PlatformOSX/Workflow/tests/BrowseStateLoopbackTest.h"
#include "TestSupport/Core/CoreLogCapture.h"
#include "TestSupport/TestSupport.h"

#include <boost/make_shared.hpp>
#include <gtest/gtest.h>

namespace {

using namespace VelmorTest;

class PathWorkflowLoopbackTest : public BrowseStateLoopbackTest {
protected:
    // The searches are judged by how auditBytes() changes, so audit logging has to be allowed
    // before any test takes its first reading.
    PathWorkflowLoopbackTest() { allowAuditLogging(); }

    // The id the next new search gets: consecutive probes show that no
    // search was made between them.
    std::int64_t nextSearchId()
    {
        const auto probe = boost::make_shared<const Search>(Search::UserGlobal(), L"probe");
        // The probe is itself a new search and uses up an id. If it gets 10 the result is 11; the
        // next probe then gets 11 and returns 12. So "before + 1" means nothing came between,
        // while one real search would give "before + 2".
        return store->getSearchFactory()->getSearchID(probe).getValue() + 1;
    }
    PathWorkflow& pathWorkflow() { return controller->getWorkflow(); }
};

} // namespace

TEST_F(PathWorkflowLoopbackTest, TheTermIsStoredWideAndAGlobalSearchAuditsShowsAndKeepsIt)
{
    ASSERT_NO_FATAL_FAILURE(enterBrowseState());
    workflow->setSearchTerm("Grüße");
    EXPECT_EQ(workflow->getSearchTerm(), L"Grüße");
    // In UTF-8 the word takes 7 bytes, as ü and ß need two each. A count of 5 shows that the text
    // was decoded and not widened byte by byte.
    EXPECT_EQ(workflow->getSearchTerm().size(), 5u);

    const std::uintmax_t auditBefore = auditBytes();
    workflow->performSearch(std::string("Kündigungsfrist"));
    EXPECT_EQ(workflow->getSearchTerm(), L"Kündigungsfrist");
    EXPECT_EQ(workflow->getSearchTerm().size(), 15u);
    EXPECT_GT(auditBytes(), auditBefore);
    // Must hold before the id is dereferenced for the expected text below.
    ASSERT_TRUE(workflow->lastSearchId);
    // Comparing the whole list shows that the results were displayed once, for the search just
    // made.
    EXPECT_EQ(workflow->textsStarting("handleSearchResultsDisplay"),
              std::vector<std::string>{"handleSearchResultsDisplay " + workflow->lastSearchId->toString()});
}

TEST_F(PathWorkflowLoopbackTest, LoggedOutBothSearchesChangeNothingAndLogNothing)
{
    ASSERT_NO_FATAL_FAILURE(enterBrowseState());
    workflow->setSearchTerm("Grüße");
    // Looked up while the data store is still in place, so the second search gets a real node and
    // not null.
    const NodePtr synced = NodeFactory::sharedPtr()->getNode(NodeID::makeChannelNodeID(301));
    ASSERT_TRUE(synced);
    // Work left over from entering could still write audit lines or make searches, so the queues
    // are emptied before the baselines are taken.
    drainNamedQueues();
    const std::uintmax_t auditBefore = auditBytes();
    const std::int64_t searchBefore = nextSearchId();

    app.setDataStore({});
    CoreLogCapture log;
    workflow->performSearch(std::string("Kündigungsfrist"));
    workflow->performSearch(std::string("Kündigungsfrist"), synced);
    // Read before the store is put back, so anything logged by that step is not counted against
    // the searches.
    const auto lines = log.lines();
    app.setDataStore(store);

    // The streamed text is evaluated only when the expectation fails, that is when there is a
    // first line to show.
    EXPECT_TRUE(lines.empty()) << lines.front().channel << ": " << lines.front().message;
    EXPECT_EQ(workflow->getSearchTerm(), L"Grüße");
    EXPECT_EQ(auditBytes(), auditBefore);
    // The one id used since the baseline is the second probe's own, so neither call made a search.
    EXPECT_EQ(nextSearchId(), searchBefore + 1);
    EXPECT_TRUE(workflow->textsStarting("handleSearchResultsDisplay").empty());
}

TEST_F(PathWorkflowLoopbackTest, AWorkspaceWithAnEmptyNameIsSavedForTheNextReader)
{
    ASSERT_NO_FATAL_FAILURE(enterBrowseState());
    workflow->addWorkspace("");
    // A new source over the same store has to find the name in what was saved; the source that
    // added it could answer from memory.
    const auto reader = boost::make_shared<WorkspaceSourceImpl>(store);
    EXPECT_TRUE(reader->containsByName("", false));
}

TEST_F(PathWorkflowLoopbackTest, AWorkflowWithoutAControllerHasNoServerForAWorkspace)
{
    ASSERT_NO_FATAL_FAILURE(enterBrowseState());
    // Made directly and never given to a controller, so it cannot reach a server through one.
    const auto detached = boost::make_shared<RecordingPathWorkflow>();
    CoreLogCapture log;
    detached->addWorkspace("Legal");
    std::vector<std::string> seen;
    for (const auto& line : log.lines()) {
        // Other channels may log during the call, so only the two that report this failure are
        // compared.
        if (line.channel == "BrowseWorkflow" || line.channel == "PathWorkflow") {
            seen.push_back(line.level + " " + line.channel + " " + line.message);
        }
    }
    // The order is part of the check: the missing controller is reported first, and the server
    // that would come from it second.
    EXPECT_EQ(seen, (std::vector<std::string>{"ERROR BrowseWorkflow Controller was unexpectedly null",
                                              "ERROR PathWorkflow Server not available"}));
    EXPECT_FALSE(store->getWorkspaceSource()->containsByName("Legal", false));
}

namespace {

// The same login with the workflows the program registers.
class PlatformPathWorkflowLoopbackTest : public PathWorkflowLoopbackTest {
protected:
    // Runs after the base constructor and before any test enters the browse state, so the login
    // builds its workflows with these makers.
    PlatformPathWorkflowLoopbackTest() { PlatformWorkflows::registerMakers(); }
    // Makers are static and outlive the fixture; clearing this one keeps the platform's login
    // workflow out of later tests.
    ~PlatformPathWorkflowLoopbackTest() override { LoginWorkflow::setMaker({}); }

    // Casting to a reference throws std::bad_cast if the controller holds another workflow, so a
    // test cannot go on with the wrong one.
    PathWorkflowOSX& platformWorkflow() { return dynamic_cast<PathWorkflowOSX&>(pathWorkflow()); }
};

} // namespace

TEST_F(PlatformPathWorkflowLoopbackTest, AFirstSyncLargerThanTheDiskIsAcceptedAndSearchesAreLeftToTheScreens)
{
    // Both flags hold, so the browse state asks the platform, which accepts:
    // the entry's sync completes.
    nodes.setTotalDownloadSize(std::int64_t{1} << 60);
    // The download size, 2 to the power of 60 or about 1.15 quintillion bytes, has to be set
    // first, because entering runs the sync that is asked about.
    ASSERT_NO_FATAL_FAILURE(enterBrowseState());
    PathWorkflowOSX& path = platformWorkflow();

    path.setSearchTerm("Grüße");
    const NodePtr synced = NodeFactory::sharedPtr()->getNode(NodeID::makeChannelNodeID(301));
    ASSERT_TRUE(synced);
    drainNamedQueues();
    const std::uintmax_t auditBefore = auditBytes();
    const std::int64_t searchBefore = nextSearchId();
    path.performSearch(std::string("Kündigungsfrist"));
    path.performSearch(std::string("Kündigungsfrist"), synced);
    EXPECT_EQ(path.getSearchTerm(), L"Grüße");
    EXPECT_EQ(auditBytes(), auditBefore);
    EXPECT_EQ(nextSearchId(), searchBefore + 1);

    // The core's own operations stay.
    path.setSearchTerm("Kündigungsfrist");
    EXPECT_EQ(path.getSearchTerm().size(), 15u);
    path.addWorkspace("Board");
    EXPECT_TRUE(store->getWorkspaceSource()->containsByName("Board", false));

    // Names an existing search: searchBefore was the next free id, and the second nextSearchId()
    // call above took it for its probe.
    const NodeIDPtr search = boost::make_shared<const SearchFactory::SearchID>(searchBefore);
    for (const NodeIDPtr& id : {NodeID::makeChannelNodeID(301), NodeIDPtr(boost::make_shared<const NodeIDConcreteType<NodeIDTypes::LocalFile_type>>(7)), search}) {
        EXPECT_FALSE(path.showsInMenu(*id)) << id->toString();
    }
}

TEST_F(PlatformPathWorkflowLoopbackTest, AConfirmationIsAcceptedOnceWhateverItsFlags)
{
    ASSERT_NO_FATAL_FAILURE(enterBrowseState());
    TempDir runFolder;
    const auto run = boost::make_shared<AnswerRecordingRun>(runFolder / "run", boost::make_shared<SyncControllerRecorder>());
    const RequestPtr request = boost::make_shared<TestRequest>();
    const auto event = boost::make_shared<ConfirmSync>(request, run, std::int64_t{1} << 60);
    // The same event is confirmed twice on purpose; the single answer below shows that the second
    // confirmation adds nothing.
    platformWorkflow().confirmSync(event, true, true);
    platformWorkflow().confirmSync(event, true, true);
    // The answer may reach the run through the queues, so they are drained before it is read.
    ASSERT_TRUE(drainNamedQueues());
    const auto answers = run->answers();
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_EQ(answers[0].name, "acceptSync");
    EXPECT_EQ(answers[0].request, request);
}

TEST(PlatformWorkflowMakers, EachWorkflowIsMadeInOneAllocationAndKnowsItself)
{
    PlatformWorkflows::registerMakers();
    const boost::shared_ptr<PathWorkflow> path = PathWorkflow::construct();
    const boost::shared_ptr<LoginWorkflow> login = LoginWorkflow::construct();
    // make_shared keeps object and count together, under its own deleter.
    EXPECT_TRUE(boost::get_deleter<boost::detail::sp_ms_deleter<PathWorkflowOSX>>(path));
    // get_deleter gives null unless the pointer was made with exactly this deleter type.
    // Converting to the base pointer keeps the control block, so the derived class's deleter is
    // still found.
    EXPECT_TRUE(boost::get_deleter<boost::detail::sp_ms_deleter<LoginWorkflowOSX>>(login));
    // Holds only if the object's weak reference to itself was set when it was made; otherwise
    // shared_from_this() would throw.
    EXPECT_EQ(path->shared_from_this(), path);
    PathWorkflow::setMaker({});
    LoginWorkflow::setMaker({});
}
