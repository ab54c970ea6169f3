// Documents handed over by other programs, imported end to end: the
// application's open-in controller over a real login and its data store,
// the real local document store, and the browse state that places what was
// imported.

#include "Keldar/Application.h"
#include "Keldar/Data/LocalDataStore.h"
#include "Keldar/Data/LocalStorage.h"
#include "Keldar/Data/Node.h"
#include "Keldar/Data/NodeFactory.h"
#include "Keldar/Data/NodeSource/SearchFactory.h"
#include "Keldar/Data/NodeSource/WorkspaceSource.h"
#include "Keldar/Interface/tests/DialogTestResponder.h"
#include "Keldar/Security/InputStream.h"
#include "Keldar/Server/ExternalLinks/LinkDocumentManager.h"
#include "Keldar/Workflow/AppEvents.h"
#include "Keldar/Workflow/OpenInController.h"
#include "Keldar/tests/ApplicationTestSupport.h"
#include "OSX/VelmorDocsOSX/PlatformOSX/Workflow/tests/BrowseStateLoopbackTest.h"
#include "Ostrum/Task/Joinable.h"
#include "TestSupport/Core/CoreLogCapture.h"
#include "TestSupport/TestSupport.h"

#include <boost/make_shared.hpp>
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace VelmorTest;

constexpr HandlerId kOpenInEmplaceId = 63201;

// A link whose work goes on elsewhere, as a share-link token's does: it
// answers false. Records the threads it ran on.
class PendingLinkAction : public LinkAction {
public:
    // The false answer is what makes the import go on with the file after the link has run.
    // Recording the calling thread lets a test tell a link run inside handleOpenIn from one run on
    // a worker.
    bool execute() override
    {
        std::lock_guard<std::mutex> lock(mutex_);
        threads.push_back(std::this_thread::get_id());
        return false;
    }
    // Gives a copy taken under the lock, so the caller can compare it while another thread may
    // still be recording.
    std::vector<std::thread::id> ranOn() const
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return threads;
    }

private:
    mutable std::mutex mutex_;
    std::vector<std::thread::id> threads;
};

// The real parsers, with one more kind of link document (".pending") that
// gives the pending link; counts what it is asked.
class CountingLinkDocuments : public LinkDocumentManager {
public:
    // Counts before it answers, so names that turn out not to be links are counted too and an
    // unchanged count means nobody asked.
    bool isLinkDocument(const std::string& text) override
    {
        ++asked;
        return isPending(text) || LinkDocumentManager::isLinkDocument(text);
    }
    // Each ".pending" text gets the same action object, so ranOn() adds up over all parses; other
    // texts go to the real parsers.
    LinkActionPtr parseLinkDocument(const std::string& text) override
    {
        return isPending(text) ? pending : LinkDocumentManager::parseLinkDocument(text);
    }

    const boost::shared_ptr<PendingLinkAction> pending = boost::make_shared<PendingLinkAction>();
    // Atomic because the asking thread need not be the test's thread, which reads the count.
    std::atomic<int> asked{0};

private:
    static bool isPending(const std::string& text)
    {
        // At least one character must come before the suffix: "a.pending" has 9, so the compare
        // starts at 1 and matches, while a bare ".pending" has 8 and is no link. The size test
        // also keeps the unsigned subtraction from wrapping on shorter texts.
        return text.size() > 8 && text.compare(text.size() - 8, 8, ".pending") == 0;
    }
};

// Adds an inbox folder, the counting link parsers and a record of each EmplaceNewLocalFile event
// to the browse state login. Events may arrive on workers, so the tests read them through
// emplaced() and waitForEmplaced() instead of touching the vector.
class OpenInLoopbackTest : public BrowseStateLoopbackTest {
protected:
    // One event as its handler saw it. The thread and the state of the source file are noted at
    // that moment, because the test thread looks later and could no longer tell.
    struct Emplaced {
        boost::shared_ptr<AppEvents::EmplaceNewLocalFile> event;
        bool onMainThread;
        bool sourceGone;
    };

    OpenInLoopbackTest()
    {
        // Hands out the fixture's one manager, so a store built through these makers asks the very
        // object whose counter and pending link the tests read.
        makers.linkDocumentManager = [this] { return links; };
        DataStoreImpl::setMakers(makers);
        EventBus::sharedInstance().subscribe(
            [this](const EventPtr& event) {
                // The result is used unchecked because the subscription below names exactly this
                // event type.
                const auto emplace = boost::dynamic_pointer_cast<AppEvents::EmplaceNewLocalFile>(event);
                const NodePtr file = emplace->getNewFilePtr();
                // Stays true when no handed over name equals the file's title, so the flag has
                // meaning just for documents that came through handOver() and kept their name as
                // title.
                bool gone = true;
                {
                    std::lock_guard<std::mutex> lock(mutex_);
                    for (const auto& [name, path] : handedOver_) {
                        if (file && name == file->getTitle()) {
                            gone = !boost::filesystem::exists(path);
                        }
                    }
                }
                // The block above has to end first: a std::mutex must not be locked again by the
                // thread that holds it.
                std::lock_guard<std::mutex> lock(mutex_);
                emplaced_.push_back({emplace, std::this_thread::get_id() == mainThread_, gone});
            },
            kOpenInEmplaceId, typeid(AppEvents::EmplaceNewLocalFile));
    }

    // The handler captures this fixture, so it is removed in the destructor body, before the
    // members it writes to are destroyed.
    ~OpenInLoopbackTest() override { EventBus::sharedInstance().unsubscribe(kOpenInEmplaceId); }

    // A private copy of a document, as the desktop hands one over.
    boost::filesystem::path handOver(const std::string& name, const std::string& bytes)
    {
        const boost::filesystem::path path = inbox / name;
        writeFile(path, bytes);
        // An earlier import may be raising its event on a worker, which reads this map, while the
        // test hands over the next document. The map keeps one path per name, so names within a
        // test should differ.
        std::lock_guard<std::mutex> lock(mutex_);
        handedOver_[name] = path;
        return path;
    }

    // Returns a copy, so callers can index and loop over it without the lock while further events
    // arrive.
    std::vector<Emplaced> emplaced() const
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return emplaced_;
    }
    bool waitForEmplaced(std::size_t count)
    {
        // Pumps the main loop while it waits, so work posted to the main thread can run meanwhile.
        // It is satisfied by count events or more; a test that needs an exact number checks the
        // size again after draining the queues.
        return pumpMainLoopUntil([&] { return emplaced().size() >= count; }, std::chrono::seconds(30));
    }

    // The ids of the event's suggested ancestors.
    static std::set<std::string> idsOf(const AppEvents::EmplaceNewLocalFile& event)
    {
        // A set drops order and duplicates, so the tests compare which ancestors are suggested and
        // not how they are listed.
        std::set<std::string> ids;
        for (const NodePtr& node : *event.getSuggestedAncestors()) {
            ids.insert(node->getID().toString());
        }
        return ids;
    }

    static std::string bytesOf(const NodePtr& node)
    {
        const boost::shared_ptr<LocalDataStore> local = getApp()->getLocalDataStore();
        const boost::filesystem::path data = local->pathToNodeData(node);
        // The store may keep a document's data encrypted or plain, so the key type is chosen from
        // the path and the bytes compare the same in both cases.
        const auto keyType = local->isLocalDataPathEncrypted(data) ? Zyr::Crypto::KeyType::BinaryData
                                                                   : Zyr::Crypto::KeyType::Unencrypted;
        return LocalStorage().openRead(data, keyType)->readToString();
    }

    // A node as a document opened out to another program would be.
    NodePtr openedOut(std::int64_t id, const std::string& title)
    {
        // The new node is in no channel and no workspace. A test adds setChannelParent() or
        // putInWorkspace() when the node should qualify as a suggestion.
        const NodePtr node = boost::make_shared<Node>(*NodeID::makeChannelNodeID(id), title);
        session->addRecentOpenedOutNode(node);
        return node;
    }
    void putInWorkspace(const NodePtr& node)
    {
        const boost::shared_ptr<WorkspaceSource> workspaces = store->getWorkspaceSource();
        const WorkspaceSource::Saver saver(workspaces);
        // Made on the first call and kept, so all nodes a test puts in share the one workspace
        // "Board".
        if (!workspace) {
            workspace = workspaces->addWorkspace("Board", saver);
        }
        workspaces->addChildNode(workspace, node->getIDPtr(), saver);
    }

    // With an empty id the controller has to guess the ancestors from the recently opened nodes.
    // The result is null when a link has taken the file, so tests check it before joining wherever
    // that matters.
    boost::shared_ptr<Joinable> importDocument(const boost::filesystem::path& path, NodeIDPtr id = {})
    {
        return app.getOpenInController()->handleOpenIn(path, std::move(id));
    }

    const boost::shared_ptr<CountingLinkDocuments> links = boost::make_shared<CountingLinkDocuments>();
    TempDir inboxFolder;
    // Must stay declared after inboxFolder, as members are initialised in order of declaration and
    // this one reads the folder's path.
    const boost::filesystem::path inbox = inboxFolder.path();
    NodeIDPtr workspace;

private:
    // Taken while the fixture is built, which gtest does on the thread that later runs the test
    // body and pumps the main loop.
    const std::thread::id mainThread_ = std::this_thread::get_id();
    // Guards emplaced_ and handedOver_, which the event handler uses on worker threads. It is
    // mutable so that the const emplaced() can lock it.
    mutable std::mutex mutex_;
    std::vector<Emplaced> emplaced_;
    std::map<std::string, boost::filesystem::path> handedOver_;
};

} // namespace

TEST_F(OpenInLoopbackTest, RecentlyOpenedNodesAreSuggestedByTitleStemWhenInAChannelOrAWorkspace)
{
    ASSERT_NO_FATAL_FAILURE(enterBrowseState());
    openedOut(7001, "Tender.final.xlsx")->setChannelParent(900);
    putInWorkspace(openedOut(7002, "Budget"));
    // Nothing is left of ".env" once its extension is taken off, and the title of 7004 is empty as
    // well. An empty stem begins any file name, which is why both nodes are expected in every case
    // below.
    openedOut(7003, ".env")->setChannelParent(900);
    putInWorkspace(openedOut(7004, ""));
    // Shares its title with 7001, so it would turn up beside it if being in a channel or a
    // workspace were not required.
    openedOut(7005, "Tender.final.xlsx"); // in neither
    openedOut(7006, ".env");              // in neither
    const std::string tender = NodeID::makeChannelNodeID(7001)->toString();
    const std::string budget = NodeID::makeChannelNodeID(7002)->toString();
    const std::string anyName1 = NodeID::makeChannelNodeID(7003)->toString();
    const std::string anyName2 = NodeID::makeChannelNodeID(7004)->toString();

    struct Case {
        std::string fileName;
        std::set<std::string> suggested;
    };
    // Just the last extension is dropped: the stem "Tender.final" begins "Tender.final-v3.xlsx"
    // and "Tender.final.csv" but not "Tender.xlsx". Case counts, so "tender.final.xlsx" misses it
    // too. "Budget" begins "Budget 2025.ods".
    const std::vector<Case> cases = {
        {"Tender.final.xlsx", {tender, anyName1, anyName2}},
        {"Tender.final-v3.xlsx", {tender, anyName1, anyName2}},
        {"Tender.final.csv", {tender, anyName1, anyName2}},
        {"tender.final.xlsx", {anyName1, anyName2}},
        {"Tender.xlsx", {anyName1, anyName2}},
        {"Budget 2025.ods", {budget, anyName1, anyName2}},
    };
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const boost::shared_ptr<Joinable> import = importDocument(handOver(cases[i].fileName, "bytes " + cases[i].fileName));
        ASSERT_TRUE(import);
        import->join();
        // Waiting for this import's event before starting the next keeps the events in case order,
        // so entry i belongs to case i.
        ASSERT_TRUE(waitForEmplaced(i + 1)) << cases[i].fileName;
        EXPECT_EQ(idsOf(*emplaced()[i].event), cases[i].suggested) << cases[i].fileName;
    }
}

TEST_F(OpenInLoopbackTest, AResolvingNodeIdIsTheOnlySuggestionAndAnUnknownOneFallsBackToGuessing)
{
    ASSERT_NO_FATAL_FAILURE(enterBrowseState());
    // Its stem also fits "Tender v2.docx", so the first import shows that a given id replaces the
    // guesses and does not join them.
    openedOut(7001, "Tender")->setChannelParent(900);
    const NodeIDPtr synced = NodeID::makeChannelNodeID(301);
    // The first import rests on this id resolving; otherwise it would fall back to guessing and
    // fail for another reason.
    ASSERT_TRUE(NodeFactory::sharedPtr()->getNode(synced));

    importDocument(handOver("Tender v2.docx", "second version"), synced)->join();
    ASSERT_TRUE(waitForEmplaced(1));
    EXPECT_EQ(idsOf(*emplaced()[0].event), std::set<std::string>{synced->toString()});

    // The test makes no search with this number, so the id leads to no node and the stem "Tender"
    // decides, which gives 7001.
    const NodeIDPtr unknown = boost::make_shared<const SearchFactory::SearchID>(987654);
    importDocument(handOver("Tender v3.docx", "third version"), unknown)->join();
    ASSERT_TRUE(waitForEmplaced(2));
    EXPECT_EQ(idsOf(*emplaced()[1].event), std::set<std::string>{NodeID::makeChannelNodeID(7001)->toString()});
}

TEST_F(OpenInLoopbackTest, EachImportIsAnnouncedOnAWorkerAfterTheMoveAndPlacedOnTheUIThread)
{
    ASSERT_NO_FATAL_FAILURE(enterBrowseState());
    openedOut(7001, "Tender.final.xlsx")->setChannelParent(900);
    putInWorkspace(openedOut(7002, "Budget"));
    // Entering the browse state may already have recorded calls; this mark keeps them out of the
    // thread and text checks at the end.
    const std::size_t callsBefore = workflow->size();

    // Two documents handed over together are imported side by side.
    const auto first = importDocument(handOver("Tender.final.xlsx", "tender figures"));
    const auto second = importDocument(handOver("Budget 2025.ods", "budget figures"));
    ASSERT_TRUE(first && second);
    first->join();
    second->join();
    ASSERT_TRUE(waitForEmplaced(2));
    // The events come from workers but the placing follows on the main thread, so two events do
    // not yet mean two placements.
    ASSERT_TRUE(pumpMainLoopUntil([&] { return workflow->textsStarting("presentPlaceBrowserFor").size() == 2; }));
    // Lets work still queued finish, so the exact count below would also catch a surplus event.
    drainNamedQueues();
    ASSERT_EQ(emplaced().size(), 2u);

    // Keyed by title, because imports running side by side may announce themselves in either
    // order.
    std::map<std::string, std::string> expected = {
        {"Tender.final.xlsx", "tender figures"},
        {"Budget 2025.ods", "budget figures"},
    };
    std::map<std::string, std::set<std::string>> ancestors = {
        {"Tender.final.xlsx", {NodeID::makeChannelNodeID(7001)->toString()}},
        {"Budget 2025.ods", {NodeID::makeChannelNodeID(7002)->toString()}},
    };
    std::vector<std::string> placements;
    for (const Emplaced& e : emplaced()) {
        const NodePtr file = e.event->getNewFilePtr();
        ASSERT_TRUE(file);
        EXPECT_TRUE(file->getID().isLocalFile());
        EXPECT_FALSE(e.onMainThread) << "raised for the worker pool";
        EXPECT_TRUE(e.sourceGone) << file->getTitle();
        EXPECT_EQ(bytesOf(file), expected[file->getTitle()]);
        EXPECT_EQ(idsOf(*e.event), ancestors[file->getTitle()]);
        // Rebuilds the recorder's text from the event itself. For the budget file it is the file's
        // id, then the id of 7002 and a semicolon in braces, then the mode.
        std::string placement = "presentPlaceBrowserFor " + file->getID().toString() + " {";
        for (const std::string& id : ancestors[file->getTitle()]) {
            placement += id + ";";
        }
        placements.push_back(placement + "} mode 0");
    }
    const auto calls = workflow->calls();
    std::vector<std::string> placed;
    for (std::size_t i = callsBefore; i < calls.size(); ++i) {
        if (calls[i].text.rfind("presentPlaceBrowserFor", 0) == 0) {
            placed.push_back(calls[i].text);
            EXPECT_EQ(calls[i].thread, std::this_thread::get_id()) << "placed on the UI thread";
        }
    }
    // Both lists follow the order in which imports finished, which may differ between events and
    // placements, so they are sorted before comparing.
    std::sort(placed.begin(), placed.end());
    std::sort(placements.begin(), placements.end());
    EXPECT_EQ(placed, placements);
}

TEST_F(OpenInLoopbackTest, AFileTheStoreCannotTakeShowsFailedToCopyAndAnnouncesNothing)
{
    ASSERT_NO_FATAL_FAILURE(enterBrowseState());
    // Stands ready before the import starts, so the dialog finds an answer whenever it comes up.
    DialogTestResponder user({Dialogs::DialogResult::OK});
    // No handOver() here: the inbox exists but the file was never written, so the store has
    // nothing to take. The call still returns a Joinable, as the failure shows up in the work and
    // not in the call.
    const boost::shared_ptr<Joinable> import = importDocument(inbox / "Vanished Minutes.pdf");
    ASSERT_TRUE(import);
    import->join();
    ASSERT_TRUE(pumpMainLoopUntil([&] { return user.dialogs().size() == 1; }));
    drainNamedQueues();
    ASSERT_EQ(user.dialogs().size(), 1u);
    EXPECT_EQ(user.dialogs()[0]->getCaption(), "Failed to copy");
    EXPECT_EQ(user.dialogs()[0]->getText(), "Vanished Minutes.pdf");
    EXPECT_TRUE(emplaced().empty());
}

TEST_F(OpenInLoopbackTest, LoggedOutWithoutANodeIdTheImportEndsInTheRunnersLogAndLeavesTheFile)
{
    // No login: there is no server to guess from.
    const boost::filesystem::path document = handOver("Contract.pdf", "contract");
    // Capturing starts before the import, so the line a worker writes cannot be missed.
    CoreLogCapture log;
    const boost::shared_ptr<Joinable> import = importDocument(document);
    ASSERT_TRUE(import);
    import->join();
    // The exception does not come out of join(); the task counts as finished and the log line is
    // its one trace here.
    EXPECT_TRUE(import->isFinished());
    EXPECT_EQ(log.matching("Unexpected exception performing joinable WorkQueue task.").size(), 1u);
    // The import fails before it moves anything, so the document is still in the inbox with its
    // bytes.
    EXPECT_EQ(readFile(document), "contract");
    drainNamedQueues();
    EXPECT_TRUE(emplaced().empty());
}

TEST_F(OpenInLoopbackTest, ALinkThatAnswersTrueKeepsTheFileAndOneThatAnswersFalseIsImportedToo)
{
    ASSERT_NO_FATAL_FAILURE(enterBrowseState());
    EventRecorder navigations(typeid(AppEvents::NavigatePath));

    // An Objective reference file: its search opens at once.
    const boost::filesystem::path reference = handOver("Tender references.obr", "INV-2042\n");
    // Null means that the link took the file and there is no import to join.
    EXPECT_FALSE(importDocument(reference));
    EXPECT_EQ(readFile(reference), "INV-2042\n");
    EXPECT_TRUE(pumpMainLoopUntil([&] { return navigations.events().size() == 1; }));

    // A link whose work goes on in a request runs here and leaves the file
    // to the import.
    const boost::filesystem::path pending = handOver("Shared tender.pending", "token");
    const boost::shared_ptr<Joinable> import = importDocument(pending);
    // Checked before the join: the link ran once, on the calling thread and inside handleOpenIn,
    // not as part of the queued import.
    EXPECT_EQ(links->pending->ranOn(), std::vector<std::thread::id>{std::this_thread::get_id()});
    ASSERT_TRUE(import);
    import->join();
    ASSERT_TRUE(waitForEmplaced(1));
    EXPECT_EQ(emplaced()[0].event->getNewFilePtr()->getTitle(), "Shared tender.pending");
    EXPECT_FALSE(boost::filesystem::exists(pending));
    drainNamedQueues();
    // The reference file was handed over first, so a late import of it would show here as a second
    // event.
    EXPECT_EQ(emplaced().size(), 1u) << "the reference file was not imported";
}

TEST_F(OpenInLoopbackTest, WithoutAnAvailableDataStoreALinkDocumentIsImportedAndNoLinkRuns)
{
    ASSERT_NO_FATAL_FAILURE(enterBrowseState());
    const NodeIDPtr synced = NodeID::makeChannelNodeID(301);
    // Entering the browse state may have asked already, so the test compares with this count and
    // not with zero.
    const int askedBefore = links->asked.load();
    // The server is away just for the call itself, which is when a link would be looked at, and is
    // back before the join.
    app.setServer({});
    // The id is given because guessing ancestors needs a server.
    const boost::shared_ptr<Joinable> import = importDocument(handOver("Shared tender.pending", "token"), synced);
    app.setServer(session);
    ASSERT_TRUE(import);
    import->join();
    ASSERT_TRUE(waitForEmplaced(1));
    EXPECT_EQ(links->asked.load(), askedBefore);
    EXPECT_TRUE(links->pending->ranOn().empty());
    EXPECT_EQ(idsOf(*emplaced()[0].event), std::set<std::string>{synced->toString()});
}
