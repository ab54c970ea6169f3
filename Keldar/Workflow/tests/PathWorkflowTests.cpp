// The path workflow's searches and workspaces over a real data store with
// its real search factory and workspace source.

#include "Keldar/Data/Node.h"
#include "Keldar/Data/NodeSource/WorkspaceSource.h"
#include "Keldar/Data/Search.h"
#include "Keldar/Workflow/tests/BrowseStoreTest.h"
#include "TestSupport/Core/CoreLogCapture.h"
#include "Tarsik/LuceneHelpers.h"

#include <boost/filesystem/operations.hpp>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <thread>
#include <vector>

namespace {

using namespace VelmorTest;

class PathWorkflowTest : public BrowseStoreTest {
protected:
    // Opens the store and then tells the controller about it, so each test starts as if the data
    // store had just become available.
    PathWorkflowTest()
    {
        openStore();
        controller->event(ServerStatus::DataStoreAvailable(store));
    }
};

} // namespace

TEST_F(PathWorkflowTest, AGlobalSearchIsAuditedShownAndRemembered)
{
    // Goes through the controller's workflow, while the checks read the fixture's recording
    // workflow.
    controller->getWorkflow().performSearch(std::string("quarterly"));

    const std::vector<TestServer::AuditEntry> audit = server->auditEntries();
    ASSERT_EQ(audit.size(), 1u);
    EXPECT_EQ(audit.front().type, AuditLog::Search);
    EXPECT_EQ(audit.front().message, "quarterly");
    ASSERT_TRUE(workflow->lastSearchId);
    // The display call is given the search's identity, and the lines below follow that identity
    // back to a node that holds the search with the term as it was entered.
    EXPECT_EQ(workflow->texts().back(), "handleSearchResultsDisplay " + workflow->lastSearchId->toString());
    const NodePtr searchNode = workflow->lastSearchId->getNode();
    ASSERT_TRUE(searchNode && searchNode->getSearch());
    EXPECT_EQ(searchNode->getSearch()->getOriginalTerm(), L"quarterly");
    EXPECT_EQ(workflow->getSearchTerm(), L"quarterly");
}

TEST_F(PathWorkflowTest, AContextualSearchBelowANodeThatCannotCarryOneChangesNothing)
{
    workflow->setSearchTerm("Prüfbericht");
    // The term goes in as a narrow string and comes out wide; the umlaut shows that it is decoded
    // and not widened byte by byte.
    EXPECT_EQ(workflow->getSearchTerm(), L"Prüfbericht");

    // A plain channel node that fails all three conditions named in the message: it has no thread,
    // no search, and is not a library.
    const NodePtr plain = boost::make_shared<Node>(*NodeID::makeChannelNodeID(12), "Minutes.pdf");
    CoreLogCapture log;
    workflow->performSearch(std::string("minutes"), plain);
    const auto lines = log.onChannel("PathWorkflow");
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines.front().level, "ERROR");
    EXPECT_EQ(lines.front().message,
              "Contextual search couldn't be performed - context node has no nsthread, no search and is not a Library");
    EXPECT_TRUE(workflow->textsStarting("handleSearchResultsDisplay").empty());
    // The refused search must not replace the remembered term, so the one set at the start is
    // still there.
    EXPECT_EQ(workflow->getSearchTerm(), L"Prüfbericht");
}

TEST_F(PathWorkflowTest, WithoutADataStoreASearchDoesNothing)
{
    workflow->setSearchTerm("old");
    // Takes the store away from the application only. Both forms of search, with and without a
    // context node, must return before auditing or remembering anything.
    TestApplication::instance().setDataStore({});
    workflow->performSearch(std::string("quarterly"));
    workflow->performSearch(std::string("quarterly"), boost::make_shared<Node>(*NodeID::makeChannelNodeID(12)));
    EXPECT_TRUE(server->auditEntries().empty());
    EXPECT_EQ(workflow->getSearchTerm(), L"old");
    // Put back because the application object is shared with the tests that follow.
    TestApplication::instance().setDataStore(store);
}

TEST_F(PathWorkflowTest, AWorkspaceIsAddedAndSavedAtOnce)
{
    const boost::filesystem::path file = store->getBasePath() / "Workspaces.txt";
    workflow->addWorkspace("Board");
    // The file exists directly after the call, with no shutdown or explicit save in between.
    EXPECT_TRUE(boost::filesystem::exists(file));
    EXPECT_TRUE(store->getWorkspaceSource()->containsByName("Board", false));
    // An empty name is accepted and stored like any other.
    workflow->addWorkspace("");
    EXPECT_TRUE(store->getWorkspaceSource()->containsByName("", false));

    // Before the store is available (right after login) nothing is made.
    server->dataStore.reset();
    CoreLogCapture log;
    workflow->addWorkspace("Legal");
    EXPECT_EQ(log.matching("DataStore not available from").size(), 1u);
    server->dataStore = store;
    EXPECT_FALSE(store->getWorkspaceSource()->containsByName("Legal", false));
}

TEST(PathWorkflowTerm, TermsSetAndReadOnManyThreadsAreEachWholeOnes)
{
    // The C interface may set and read the term from any thread.
    const auto workflow = boost::make_shared<RecordingPathWorkflow>();
    const std::vector<std::string> terms = {"Grüße", "Kündigungsfrist", "", "Quarterly report 2025"};
    std::vector<std::wstring> wide;
    for (const std::string& term : terms) {
        // The expected wide forms are prepared before the threads start; from then on they are
        // only read and need no lock.
        wide.push_back(Lucene::toUnicode(term));
    }
    std::atomic<bool> torn{false};
    std::vector<std::thread> threads;
    for (std::size_t t = 0; t < 4; ++t) {
        // The index is captured by value because the loop goes on changing it while the threads
        // run.
        threads.emplace_back([&, t] {
            for (int i = 0; i < 2000; ++i) {
                // Each thread starts at a different term and steps through all four: thread 1
                // begins with terms[1] and at i = 3 is back at terms[0]. Neighbouring writes
                // therefore differ in length, including the empty one.
                workflow->setSearchTerm(terms[(t + i) % terms.size()]);
                const std::wstring seen = workflow->getSearchTerm();
                // Another thread may have set the term in between, so the value read need not be
                // the one just written. It only has to be one of the four complete terms; a
                // mixture of two would match none.
                if (std::find(wide.begin(), wide.end(), seen) == wide.end()) {
                    torn = true;
                }
            }
        });
    }
    for (std::thread& thread : threads) {
        // All threads must be finished before the flag is checked and before the vectors they
        // refer to are destroyed.
        thread.join();
    }
    EXPECT_FALSE(torn.load());
}
