// The C interface's workflow members over the application as the program
// runs it, logged in: the path workflow's UTF-8 searches run on the current
// data store's search factory, and the open-in controller's two shorter
// forms import a handed-over document with the node id or the content type
// they were given.

// The prototypes first: their handle names would meet the core's otherwise.
#include "Pontrel/generated/KeldarFFI/tests/InterfaceTestSupport.h"

#include "Keldar/Data/Node.h"
#include "Keldar/Data/NodeFactory.h"
#include "Keldar/Data/Search.h"
#include "Keldar/Workflow/OpenInController.h"
#include "Keldar/Workflow/PathWorkflow.h"
#include "OSX/VelmorDocsOSX/ApplicationRuns/tests/ApplicationRunTest.h"
#include "Ostrum/Task/Joinable.h"

#include <boost/filesystem/operations.hpp>
#include <gtest/gtest.h>

#include <set>

namespace ffi = KeldarFFI;

namespace {

using namespace VelmorTest;

constexpr HandlerId kInterfaceEmplacedId = 64011;

// A path workflow that keeps the core's searches (the platform's own
// searches nothing) and records what it is asked to show.
class SearchShowingWorkflow : public PathWorkflow {
public:
    struct Shown {
        NodeIDPtr search;
        NodePtr context;
        bool contextual;
    };

    void display(boost::shared_ptr<AppEvents::NavigatePath>) override {}
    void displayMenu(boost::shared_ptr<Node>) override {}
    void reset() override {}
    void confirmSync(boost::shared_ptr<ConfirmSync>, bool, bool) override {}
    void closeFrom(const NodeID&) override {}
    void presentPlaceBrowserFor(boost::shared_ptr<Node>, boost::shared_ptr<NodeSet>, AppEvents::NavDisplayMode) override {}
    void presentSyncIssue(boost::shared_ptr<AppEvents::UploadFailed>) override {}
    void notifySwapAvailable(NodeIDPtr, NodeIDPtr) override {}
    void handleSearchResultsDisplay(const NodeID& searchId, boost::shared_ptr<Node> context) override
    {
        std::lock_guard<std::mutex> lock(mutex_);
        shown_.push_back({searchId.clone(), std::move(context), true});
    }
    void handleSearchResultsDisplay(const NodeID& searchId) override
    {
        std::lock_guard<std::mutex> lock(mutex_);
        shown_.push_back({searchId.clone(), nullptr, false});
    }
    void close(boost::shared_ptr<NodeIDList>) override {}
    void closeAll() override {}
    void menuBack() override {}

    std::vector<Shown> shown() const
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return shown_;
    }

private:
    mutable std::mutex mutex_;
    std::vector<Shown> shown_;
};

// The search a shown search id's node carries; null when none.
SearchConstPtr searchOf(const NodeIDPtr& id)
{
    const NodePtr node = id ? id->getNode() : NodePtr();
    return node ? node->getSearch() : SearchConstPtr();
}

// What the interface's search family answers about the search a shown
// search id's node carries, asked through the node's interface members.
bool interfaceAnswers(const NodeIDPtr& id, bool (*ask)(ffi::SearchPtr*))
{
    SomePtr* idBox = KeldarFFITest::boxOf(id);
    ffi::NodePtr* node = ffi::NodeID_getNode(idBox);
    ffi::SearchPtr* search = node ? ffi::Node_getSearch(node) : nullptr;
    const bool answer = search && ask(search);
    for (SomePtr* box : {search, node, idBox}) {
        ffi::Search_delete(box);
    }
    return answer;
}

// Each imported document as the browse state is told of it: its title,
// content type and the ids suggested as what it derives from.
struct Imported {
    std::string title;
    std::string contentType;
    std::set<std::string> suggested;
};

class ImportRecorder {
public:
    ImportRecorder()
    {
        EventBus::sharedInstance().subscribe(
            [this](const EventPtr& event) {
                const auto emplace = boost::dynamic_pointer_cast<AppEvents::EmplaceNewLocalFile>(event);
                const NodePtr file = emplace ? emplace->getNewFilePtr() : NodePtr();
                Imported imported{file ? file->getTitle() : "", file ? file->getContentType() : "", {}};
                if (emplace && emplace->getSuggestedAncestors()) {
                    for (const NodePtr& node : *emplace->getSuggestedAncestors()) {
                        imported.suggested.insert(node->getID().toString());
                    }
                }
                std::lock_guard<std::mutex> lock(mutex_);
                imported_.push_back(std::move(imported));
            },
            kInterfaceEmplacedId, typeid(AppEvents::EmplaceNewLocalFile));
    }
    ~ImportRecorder() { EventBus::sharedInstance().unsubscribe(kInterfaceEmplacedId); }

    std::vector<Imported> imported() const
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return imported_;
    }

private:
    mutable std::mutex mutex_;
    std::vector<Imported> imported_;
};

// Joins the import a result box holds; false for a null box.
bool joinImport(SomePtr* joinable)
{
    if (joinable == nullptr) {
        return false;
    }
    KeldarFFITest::objectIn<Joinable>(joinable)->join();
    ffi::Joinable_delete(joinable);
    return true;
}

} // namespace

TEST_F(ApplicationLoginTest, TheInterfacesPathSearchesRunGlobalAndContextualSearchesOnTheLoggedInStore)
{
    ASSERT_NO_FATAL_FAILURE(startApplication());
    ASSERT_NO_FATAL_FAILURE(login());
    ASSERT_TRUE(pumpMainLoopUntil([&] { return inBrowse() && getApp()->getDataStore(); }, std::chrono::seconds(60)));

    const auto workflow = boost::make_shared<SearchShowingWorkflow>();
    SomePtr* box = KeldarFFITest::boxOf<BrowseWorkflow>(workflow);
    const std::string term = "Kündigung";

    ffi::PathWorkflow_performSearch4(box, term.c_str());
    const std::vector<SearchShowingWorkflow::Shown> global = workflow->shown();
    ASSERT_EQ(global.size(), 1u);
    EXPECT_FALSE(global[0].contextual);
    const SearchConstPtr globalSearch = searchOf(global[0].search);
    ASSERT_TRUE(globalSearch);
    EXPECT_TRUE(globalSearch->isGlobal());
    EXPECT_TRUE(interfaceAnswers(global[0].search, &ffi::Search_isGlobal));
    EXPECT_FALSE(interfaceAnswers(global[0].search, &ffi::Search_isContextual));
    EXPECT_EQ(globalSearch->getOriginalTerm(), L"Kündigung");
    EXPECT_EQ(workflow->getSearchTerm(), L"Kündigung");

    // Below the global search's node: a search node can carry one.
    const NodePtr scope = global[0].search->getNode();
    SomePtr* context = KeldarFFITest::boxOf(scope);
    ffi::PathWorkflow_setSearchTerm2(box, "vorher");
    EXPECT_EQ(workflow->getSearchTerm(), L"vorher");
    ffi::PathWorkflow_performSearch2(box, term.c_str(), context);
    const std::vector<SearchShowingWorkflow::Shown> both = workflow->shown();
    ASSERT_EQ(both.size(), 2u);
    EXPECT_TRUE(both[1].contextual);
    EXPECT_EQ(both[1].context, scope);
    const SearchConstPtr contextual = searchOf(both[1].search);
    ASSERT_TRUE(contextual);
    EXPECT_TRUE(contextual->isContextual());
    EXPECT_TRUE(interfaceAnswers(both[1].search, &ffi::Search_isContextual));
    EXPECT_FALSE(interfaceAnswers(both[1].search, &ffi::Search_isGlobal));
    EXPECT_EQ(contextual->getUserSearchOrEmpty(), term);
    EXPECT_FALSE(both[1].search->equals(global[0].search));
    EXPECT_EQ(workflow->getSearchTerm(), L"Kündigung");

    // The display members reach the contextual and the global form.
    SomePtr* searchId = KeldarFFITest::boxOf(global[0].search);
    ffi::SearchableWorkflow_handleSearchResultsDisplay(box, searchId, context);
    ffi::SearchableWorkflow_handleSearchResultsDisplay2(box, searchId);
    const std::vector<SearchShowingWorkflow::Shown> shown = workflow->shown();
    ASSERT_EQ(shown.size(), 4u);
    EXPECT_TRUE(shown[2].contextual);
    EXPECT_EQ(shown[2].context, scope);
    EXPECT_FALSE(shown[3].contextual);
    EXPECT_TRUE(shown[3].search->equals(global[0].search));

    for (SomePtr* owned : {searchId, context, box}) {
        ffi::PathWorkflow_delete(owned);
    }
}

TEST_F(ApplicationLoginTest, TheInterfacesOpenInFormsImportWithTheNodeIdOrTheContentTypeTheyWereGiven)
{
    ASSERT_NO_FATAL_FAILURE(firstLoginAndSync());
    ImportRecorder recorder;
    const NodeIDPtr synced = NodeID::makeChannelNodeID(corpus.documents.front());
    ASSERT_TRUE(NodeFactory::sharedPtr()->getNode(synced));

    const boost::filesystem::path inbox = home.folder / "inbox";
    boost::filesystem::create_directories(inbox);
    const boost::filesystem::path version = inbox / "Kündigung v2.pdf";
    const boost::filesystem::path note = inbox / "Kündigung.txt";
    writeFile(version, "second version");
    writeFile(note, "a note");

    SomePtr* controller = KeldarFFITest::boxOf(getApp()->getOpenInController());
    SomePtr* id = KeldarFFITest::boxOf(synced);

    // With the node id: the node is the only suggestion and the file name
    // gives the type.
    ASSERT_TRUE(joinImport(ffi::OpenInController_handleOpenIn2(controller, version.c_str(), id)));
    ASSERT_TRUE(pumpMainLoopUntil([&] { return recorder.imported().size() >= 1; }, std::chrono::seconds(30)));
    EXPECT_FALSE(boost::filesystem::exists(version)) << "the handed-over copy is moved into the store";

    // With the content type: it wins over the file name, and nothing is
    // suggested without an id or a recently opened node of that name.
    ASSERT_TRUE(joinImport(ffi::OpenInController_handleOpenIn3(controller, note.c_str(), "application/pdf")));
    ASSERT_TRUE(pumpMainLoopUntil([&] { return recorder.imported().size() >= 2; }, std::chrono::seconds(30)));
    EXPECT_FALSE(boost::filesystem::exists(note));

    const std::vector<Imported> imported = recorder.imported();
    ASSERT_EQ(imported.size(), 2u);
    EXPECT_EQ(imported[0].title, "Kündigung v2.pdf");
    EXPECT_EQ(imported[0].contentType, Node::contentTypeForFilename(version.string()));
    EXPECT_EQ(imported[0].suggested, std::set<std::string>{synced->toString()});
    EXPECT_EQ(imported[1].title, "Kündigung.txt");
    EXPECT_EQ(imported[1].contentType, "application/pdf");
    EXPECT_NE(Node::contentTypeForFilename(note.string()), "application/pdf");
    EXPECT_TRUE(imported[1].suggested.empty());

    ffi::OpenInController_delete(id);
    ffi::OpenInController_delete(controller);
}
