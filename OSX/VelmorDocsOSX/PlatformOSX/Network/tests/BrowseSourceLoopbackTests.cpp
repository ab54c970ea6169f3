// The browse source end to end: a real login against the loopback
// device-API server, browse requests over the platform's transport, the
// response cache encrypted below the data store's folder, and the browse
// signals and events as the user interface sees them.

#include "Keldar/Data/EditLibraryEvents.h"
#include "Keldar/Data/Library.h"
#include "Keldar/Data/Node.h"
#include "Keldar/Data/NodeClass.h"
#include "Keldar/Data/NodeSource/BrowseSourceImpl.h"
#include "Keldar/JSON/JsonWrapper.h"
#include "Keldar/Workflow/NodeEvents.h"
#include "OSX/VelmorDocsOSX/PlatformOSX/Network/tests/BrowseLoopbackTestSupport.h"
#include "Ostrum/Debug/Channel.h"
#include "Ostrum/Debug/ChannelContainer.h"
#include "Ostrum/EventBus.h"
#include "Ostrum/HasEventHandlers.h"
#include "Ostrum/Time.h"
#include "TestSupport/Core/CoreLogCapture.h"
#include "TestSupport/Core/SettledSubscriptions.h"
#include "TestSupport/FileSizeLimit.h"
#include "TestSupport/Loopback/BrowseModel.h"

#include <boost/filesystem/operations.hpp>
#include <boost/pointer_cast.hpp>
#include <nlohmann/json.hpp>

#include <ctime>
#include <mutex>

using namespace std::chrono_literals;

namespace {

using namespace VelmorTest;

// The browse signals in the order they fire (each with the identity's text
// form and, for "succeeded", whether the node was listing then), and the
// browse events as the bus delivers them.
class BrowseRecorder : private HasEventHandlers {
public:
    // The signals are static members of their classes, so the slots hear each browse source in the
    // process, not just the one passed in. The source is kept by reference for the listing check
    // and must outlive the recorder.
    explicit BrowseRecorder(BrowseSourceImpl& source)
    {
        // Scoped connections disconnect when they are destroyed, so clearing the vector is all the
        // destructor needs to do to detach the slots.
        connections_.emplace_back(BrowseSource::browseRequestStarting.connect(
            [this](NodeIDPtr id) { add("started " + id->toString()); }));
        // isListing is asked inside the slot, because the answer changes once the request has
        // finished. A node still listing is recorded as "succeeded BrowseChannelNode-7001
        // listing".
        connections_.emplace_back(BrowseSource::browseRequestSucceeded.connect([this, &source](NodeIDPtr id) {
            add("succeeded " + id->toString() + (source.isListing(id) ? " listing" : ""));
        }));
        connections_.emplace_back(
            BrowseSource::browseRequestFailed.connect([this](NodeIDPtr id) { add("failed " + id->toString()); }));
        connections_.emplace_back(
            BrowseSource::browseRequestFinished.connect([this](NodeIDPtr id) { add("finished " + id->toString()); }));
        connections_.emplace_back(
            Node::nodeInvalidatedChildren.connect([this](NodeIDPtr id) { add("invalidated " + id->toString()); }));

        EventBus& bus = EventBus::sharedInstance();
        // One handler takes all five event classes and keeps the events as base pointers. The
        // readers below pick out the class they want by a dynamic cast.
        for (const std::type_info* type :
             {&typeid(NodeEvents::NodeBrowseRequestStarting), &typeid(NodeEvents::NodeBrowseRequestSucceeded),
              &typeid(NodeEvents::NodeBrowseRequestFailed), &typeid(NodeEvents::NodeBrowseRequestFinished),
              &typeid(NodeEvents::NodeInvalidatedChildren)}) {
            bus.subscribe([this](const EventPtr& event) { addEvent(event); }, nextHandlerId(), *type);
        }
    }
    ~BrowseRecorder()
    {
        // The signals first, so that no slot starts while the queues settle.
        connections_.clear();
        // The bus handlers hold a pointer to this object and run on other threads, so they have to
        // be gone before the mutex and the vectors are destroyed.
        unsubscribeAndSettle(*this);
    }

    // Returns a copy made under the lock, so that a caller can walk through it while further
    // signals are still being added.
    std::vector<std::string> signals() const
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return signals_;
    }
    // The signals about one node, from the index on.
    std::vector<std::string> signalsAbout(const NodeID& id, std::size_t from = 0) const
    {
        std::vector<std::string> found;
        // signals() takes the lock itself. Holding mutex_ here as well would deadlock, since a
        // std::mutex cannot be locked twice by one thread.
        const std::vector<std::string> all = signals();
        // The start index counts in the full list of signals, as count() returns it, and not in
        // the filtered result.
        for (std::size_t i = from; i < all.size(); ++i) {
            const std::string& line = all[i];
            const std::size_t space = line.find(' ');
            const std::string rest = line.substr(space + 1);
            // The identity must match whole or be followed by a space. Without that space, a
            // search for BrowseChannelNode-7 would also find the lines of BrowseChannelNode-7001.
            if (rest == id.toString() || rest.rfind(id.toString() + " ", 0) == 0) {
                // The identity is dropped from the result: "succeeded BrowseChannelNode-7001
                // listing" becomes "succeeded listing", and "started BrowseChannelNode-7001"
                // becomes "started". Tests can then compare plain sequences.
                found.push_back(line.substr(0, space) + (rest.size() > id.toString().size() ? " listing" : ""));
            }
        }
        return found;
    }
    // Taken before an action, the number serves as the start index for signalsAbout, which then
    // reports just what the action caused.
    std::size_t count() const
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return signals_.size();
    }
    // How many events of the class about the node arrived.
    template <class E>
    int events(const NodeID& id) const
    {
        std::lock_guard<std::mutex> lock(mutex_);
        int n = 0;
        for (const EventPtr& event : events_) {
            // The cast also accepts classes derived from E. Events of other classes give null and
            // are skipped.
            const auto typed = boost::dynamic_pointer_cast<E>(event);
            if (typed && typed->getID() && *typed->getID() == id) {
                ++n;
            }
        }
        return n;
    }
    // The messages come in the order of delivery. The bus delivers later than the signals fire, so
    // a test pumps the main loop until the list is filled before it compares the texts.
    std::vector<std::string> failureMessages(const NodeID& id) const
    {
        std::lock_guard<std::mutex> lock(mutex_);
        std::vector<std::string> messages;
        for (const EventPtr& event : events_) {
            const auto failed = boost::dynamic_pointer_cast<NodeEvents::NodeBrowseRequestFailed>(event);
            if (failed && *failed->getID() == id) {
                messages.push_back(failed->getErrorMessage());
            }
        }
        return messages;
    }

private:
    void add(const std::string& line)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        signals_.push_back(line);
    }
    void addEvent(const EventPtr& event)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        events_.push_back(event);
    }

    // Guards signals_ and events_, which are filled by slots and bus handlers while the test
    // thread reads them. It is mutable because the const readers lock it too. connections_ needs
    // no lock, being used in the constructor and destructor alone.
    mutable std::mutex mutex_;
    std::vector<std::string> signals_;
    std::vector<EventPtr> events_;
    std::vector<boost::signals2::scoped_connection> connections_;
};

// Documents inside a folder carry the same node class as folders, so this makes the identity of
// either. The value 7001 has the text form "BrowseChannelNode-7001".
NodeIDPtr browseFolderID(NodeID::value_t value)
{
    return NodeID::make(NodeClasses::BrowseChannelNode, value);
}

// A null list and an empty list both give an empty vector. A test that has to tell "no list yet"
// from "no children" must look at the pointer itself.
std::vector<std::string> textsOf(const NodeIDListPtr& list)
{
    std::vector<std::string> texts;
    if (list) {
        for (const NodeIDPtr& id : *list) {
            texts.push_back(id->toString());
        }
    }
    return texts;
}

// Sets the file's age relative to the current time: 6 days put it 518400 seconds back. The tests
// use this to make a cache file look old without waiting.
void setModifiedDaysAgo(const boost::filesystem::path& file, int days)
{
    boost::filesystem::last_write_time(file, std::time(nullptr) - std::time_t(days) * 86400);
}

// A test calls start() first, since source and recorder are null until then. Listings may be set
// on the browse model before or after that, as long as they are there before the request that
// needs them.
class BrowseSourceLoopbackTest : public LoggedInLoopbackTest {
protected:
    BrowseSourceLoopbackTest()
    {
        // Lets the debug lines of this channel through. Several tests count log lines to learn
        // which path the source took.
        Zyr::ChannelContainer::GetChannel("BrowseSource")->SetThreshold(Zyr::Channel::DEBUG);
        // The tree shared by the tests: All Files holds folders 7001 and 7002, and 7001 holds two
        // documents with folder 7102 between them. The order matters, as the tests compare the
        // children in sequence.
        browse.setListing("SourceLocations", {BrowseModel::folder(7001, "Projects"), BrowseModel::folder(7002, "Archive")});
        browse.setListing("ChannelNode/7001", {BrowseModel::document(7101, "Plan.pdf", 5000),
                                               BrowseModel::folder(7102, "Drafts"),
                                               BrowseModel::document(7103, "Budget.pdf", 7000)});
    }

    // Runs before the base destructor closes the store and stops the session, so the recorder is
    // detached and its handlers have settled while the source and the other members still exist.
    ~BrowseSourceLoopbackTest() override { recorder.reset(); }

    // The store runs no syncs of its own: its sync controller would send
    // requests of its own beside the browsing.
    void start(DataStoreImpl::Makers makers = DataStoreImpl::defaultMakers())
    {
        makers.syncController = {};
        // A fatal assertion leaves just the function it stands in. The macro passes the failure
        // on, and the tests wrap start() in the same way so as not to go on with a null source.
        ASSERT_NO_FATAL_FAILURE(loginAndOpenStore(makers));
        attach();
    }

    // Has to be called again after each openStore, since a new store brings its own browse source.
    // The new recorder starts empty, so its counts cover the time from this call on.
    void attach()
    {
        source = boost::dynamic_pointer_cast<BrowseSourceImpl>(store->getBrowseSource());
        ASSERT_TRUE(source);
        recorder = std::make_unique<BrowseRecorder>(*source);
    }

    // Lists the node and waits until the request it sent has finished.
    NodeIDListPtr listAndWait(const NodeIDPtr& id)
    {
        // Both counts are taken before the call and compared afterwards, so the method also works
        // for a node that was listed earlier in the test.
        const std::size_t finishedBefore = finishedCount(*id);
        const std::size_t startedBefore = startedCount(*id);
        // Returns what the source held at the time of the call, not what the request brings. A
        // first listing therefore gives null, and a second call is needed to see the children.
        const NodeIDListPtr list = source->listChildrenFor(*id);
        // The started signal fires within listChildrenFor. If none was recorded, the answer came
        // from memory, and waiting for a finish would run into the timeout.
        if (startedCount(*id) > startedBefore) {
            EXPECT_TRUE(pumpMainLoopUntil([&] { return finishedCount(*id) > finishedBefore; }, 30s)) << *id;
        }
        return list;
    }

    std::size_t startedCount(const NodeID& id) const { return countOf("started", id); }
    std::size_t finishedCount(const NodeID& id) const { return countOf("finished", id); }
    // Compares whole entries over the recorder's lifetime. A success recorded as "succeeded
    // listing" would not be counted under "succeeded".
    std::size_t countOf(const std::string& what, const NodeID& id) const
    {
        std::size_t n = 0;
        for (const std::string& line : recorder->signalsAbout(id)) {
            n += line == what ? 1 : 0;
        }
        return n;
    }
    // Requests of the browsing alone: the login's own requests may still
    // arrive meanwhile.
    std::size_t browseRequests() const
    {
        std::size_t n = 0;
        for (const auto& request : server.requests()) {
            // rfind with start position 0 can match at the beginning alone, which makes it a
            // prefix test on the request's target.
            n += request.target.rfind(BrowseModel::BrowsePrefix, 0) == 0 ? 1 : 0;
        }
        return n;
    }
    // Covers listings fetched with GET. A search is sent as a POST and has to be looked up with
    // requestsTo.
    std::size_t gets(const std::string& listing) const
    {
        return requestsTo("GET", std::string(BrowseModel::BrowsePrefix) + listing).size();
    }

    // The path is built from storeFolder, which stays set after closeStore, so cache files can be
    // inspected or aged between two stores. The file is named after the value of the node's
    // identity, as in "channelNodes/7001".
    boost::filesystem::path cacheFile(const std::string& subFolder, const std::string& name) const
    {
        return storeFolder / "BrowseResponseCache" / subFolder / name;
    }

    CoreLogCapture log;
    BrowseModel browse{server, model};
    // Shares ownership of the source and is declared before the recorder, so the source that the
    // recorder refers to is destroyed after it.
    BrowseSourceImplPtr source;
    std::unique_ptr<BrowseRecorder> recorder;
    const NodeIDPtr allFiles = BrowseSource::getBrowseSourceLocationsID().clone();
};

} // namespace

TEST_F(BrowseSourceLoopbackTest, AFolderIsListedFromItsResponseAndItsCacheFileIsEncrypted)
{
    ASSERT_NO_FATAL_FAILURE(start());

    // Nothing is cached yet, so the call gives null and sends the request. The next listing
    // returns both folders from the response.
    EXPECT_FALSE(listAndWait(allFiles));
    EXPECT_EQ(gets("SourceLocations"), 1u);
    EXPECT_EQ(textsOf(source->listChildrenFor(*allFiles)),
              (std::vector<std::string>{"BrowseChannelNode-7001", "BrowseChannelNode-7002"}));
    // The file name "2" is the value in the identity of All Files, BrowseSourceLocationsRoot-2.
    EXPECT_TRUE(boost::filesystem::exists(cacheFile("sourceLocations", "2")));

    const NodeIDPtr folder = browseFolderID(7001);
    const std::size_t before = recorder->count();
    EXPECT_FALSE(listAndWait(folder));
    ASSERT_EQ(gets("ChannelNode/7001"), 1u);
    // The order is what the user interface depends on: the children are announced as changed
    // first, then success is told while the node still counts as listing, and the finish comes
    // last.
    EXPECT_EQ(recorder->signalsAbout(*folder, before),
              (std::vector<std::string>{"started", "invalidated", "succeeded listing", "finished"}));
    EXPECT_FALSE(source->isListing(folder));
    // The events travel over the bus and may arrive after the signals, so they are waited for. The
    // comparison with 1 also fails if an event comes twice.
    EXPECT_TRUE(pumpMainLoopUntil([&] {
        return recorder->events<NodeEvents::NodeBrowseRequestStarting>(*folder) == 1
               && recorder->events<NodeEvents::NodeBrowseRequestSucceeded>(*folder) == 1
               && recorder->events<NodeEvents::NodeBrowseRequestFinished>(*folder) == 1;
    }));

    EXPECT_EQ(textsOf(source->listChildrenFor(*folder)),
              (std::vector<std::string>{"BrowseChannelNode-7101", "BrowseChannelNode-7102", "BrowseChannelNode-7103"}));
    // The list just compared came from memory: the number of requests is still 1.
    EXPECT_EQ(gets("ChannelNode/7001"), 1u);
    EXPECT_EQ(source->getCacheStatusForNodeChildList(folder), BrowseSource::Cached);
    // Folder 7102 was never listed itself. Its node is known from the response of its parent
    // alone.
    const NodePtr drafts = source->getNode(*browseFolderID(7102));
    ASSERT_TRUE(drafts);
    EXPECT_EQ(drafts->getTitle(), "Drafts");
    EXPECT_TRUE(drafts->isFolder());

    // Encrypted on disk, the body itself through the gateway.
    const boost::filesystem::path file = cacheFile("channelNodes", "7001");
    ASSERT_TRUE(boost::filesystem::exists(file));
    // The raw file must not parse as JSON, while loading it with the node state key must give the
    // three nodes back. Together the two checks show that the file is encrypted and still
    // readable. Index 1 is Drafts, the second entry of the listing.
    EXPECT_FALSE(nlohmann::json::accept(readFile(file)));
    JsonWrapper cached;
    ASSERT_TRUE(cached.load(file, Zyr::Crypto::KeyType::NodeState));
    EXPECT_EQ(JsonValue(cached.getRawObjectCopy())["nodes"].size(), 3u);
    EXPECT_EQ(JsonValue(cached.getRawObjectCopy())["nodes"][1]["name"], "Drafts");
}

TEST_F(BrowseSourceLoopbackTest, AHeldBrowseStaysRunningUntilTheServerReleasesIt)
{
    ASSERT_NO_FATAL_FAILURE(start());
    const NodeIDPtr folder = browseFolderID(7001);
    browse.hold();
    // Called directly rather than through listAndWait, which would wait for a finish that cannot
    // come while the server holds the answer.
    EXPECT_FALSE(source->listChildrenFor(*folder));
    // Once the server reports a held request, it has surely been sent. Checking the signals
    // earlier could pass merely because nothing had happened yet.
    ASSERT_TRUE(pumpMainLoopUntil([&] { return browse.waitingHeld(); }, 30s));
    EXPECT_EQ(startedCount(*folder), 1u);
    EXPECT_EQ(finishedCount(*folder), 0u);
    EXPECT_TRUE(source->isListing(folder));

    browse.release();
    ASSERT_TRUE(pumpMainLoopUntil([&] { return finishedCount(*folder) == 1; }, 30s));
    EXPECT_FALSE(browse.waitingHeld());
    EXPECT_EQ(recorder->signalsAbout(*folder),
              (std::vector<std::string>{"started", "invalidated", "succeeded listing", "finished"}));
    EXPECT_EQ(source->listChildrenFor(*folder)->size(), 3u);
}

TEST_F(BrowseSourceLoopbackTest, ARelistWaitsForTheIntervalAndA304KeepsTheListStatusAndFile)
{
    ASSERT_NO_FATAL_FAILURE(start());
    const NodeIDPtr folder = browseFolderID(7001);
    listAndWait(folder);
    // Kept as a pointer. The later comparisons are between pointers, so they demand the very same
    // list object and not just equal children.
    const NodeIDListPtr first = source->listChildrenFor(*folder);
    ASSERT_TRUE(first);
    const std::string firstETag = browse.etagOf("ChannelNode/7001");

    // Within the interval: nothing is sent.
    EXPECT_EQ(source->listChildrenFor(*folder), first);
    EXPECT_EQ(gets("ChannelNode/7001"), 1u);
    EXPECT_EQ(log.matching("Haven't yet sent a browse request for BrowseChannelNode-7001").size(), 1u);
    // Two calls were answered from memory: the one that fetched the first list and the one just
    // above. The listing that sent the request is the single line matched before.
    EXPECT_EQ(
        log.matching("BrowseChannelNode-7001 has a recent cached result - using it, and not firing a Browse request")
            .size(),
        2u);

    const boost::filesystem::path file = cacheFile("channelNodes", "7001");
    // Moves the file's time back a day. If the 304 caused the file to be written again, its time
    // would jump to the present and the last check of this test would fail.
    setModifiedDaysAgo(file, 1);
    const std::time_t modified = boost::filesystem::last_write_time(file);

    // Lifts the waiting interval but keeps the list and its tag: the next call still returns the
    // old list at once, and its request carries the tag of the first response.
    source->clearCacheFor(*folder);
    const std::size_t before = recorder->count();
    EXPECT_EQ(listAndWait(folder), first);
    const auto sent = requestsTo("GET", "/device/browse/ChannelNode/7001");
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_FALSE(sent[0].hasHeader("If-None-Match"));
    EXPECT_EQ(sent[1].header("If-None-Match").value_or(""), firstETag);
    // There is no "invalidated" between start and success, because a 304 leaves the children as
    // they were.
    EXPECT_EQ(recorder->signalsAbout(*folder, before),
              (std::vector<std::string>{"started", "succeeded listing", "finished"}));
    EXPECT_EQ(source->listChildrenFor(*folder), first);
    EXPECT_EQ(source->getCacheStatusForNodeChildList(folder), BrowseSource::Cached);
    EXPECT_EQ(boost::filesystem::last_write_time(file), modified);
}

TEST_F(BrowseSourceLoopbackTest, ALibraryGroupListsLibrariesAndRefreshingAsksAgainWithoutATag)
{
    ASSERT_NO_FATAL_FAILURE(start());
    browse.setListing("LibrariesDevice", {BrowseModel::library(21, "Legal"), BrowseModel::library(22, "Tax")});
    const NodeIDPtr onDevice = BrowseSource::getBrowseDeviceLibsID().clone();
    const NodeIDPtr librariesRoot = BrowseSource::getBrowseLibsRootID().clone();

    // The root's two groups are fixed and need no request. Group 4 holds the libraries available
    // from the server and group 5 those on the device; the group of all libraries is not among
    // them.
    EXPECT_EQ(textsOf(source->listChildrenFor(*librariesRoot)),
              (std::vector<std::string>{"BrowseLibraryGroup-4", "BrowseLibraryGroup-5"}));
    listAndWait(onDevice);
    ASSERT_EQ(gets("LibrariesDevice"), 1u);
    EXPECT_EQ(textsOf(source->listChildrenFor(*onDevice)),
              (std::vector<std::string>{"BrowseLibrary-21", "BrowseLibrary-22"}));
    for (NodeID::value_t id : {21, 22}) {
        // The library is built from the entry in the group's response, so the group has to be
        // listed before this call can find it.
        const LibraryPtr library = source->getLibraryFromBrowseNode(*NodeID::make(NodeClasses::BrowseLibrary, id));
        ASSERT_TRUE(library) << id;
        EXPECT_EQ(library->getId(), id);
    }
    EXPECT_TRUE(pumpMainLoopUntil(
        [&] { return recorder->events<NodeEvents::NodeInvalidatedChildren>(*librariesRoot) >= 1; }));
    EXPECT_TRUE(boost::filesystem::exists(cacheFile("libraryGroups", "5")));

    // A channel node has no library.
    EXPECT_FALSE(source->getLibraryFromBrowseNode(*browseFolderID(7001)));
    EXPECT_EQ(log.matching("Couldnt find library json for editing").size(), 1u);

    // Unlike clearCacheFor, this also gives up the stored tag. The second request goes out without
    // If-None-Match, so the server has to send the full list.
    source->refreshLibraries();
    listAndWait(onDevice);
    const auto sent = requestsTo("GET", "/device/browse/LibrariesDevice");
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_FALSE(sent[1].hasHeader("If-None-Match"));

    // A library saved elsewhere: both groups are asked again at once.
    EXPECT_EQ(source->getCacheStatusForNodeChildList(onDevice), BrowseSource::Cached);
    const std::size_t before = recorder->count();
    // Raised on a worker thread, so the source reacts some time after this call returns. That is
    // why the invalidations below are waited for.
    EventBus::sharedInstance().raise(
        boost::make_shared<EditLibraryEvents::SaveLibrarySuccess>(source->getLibraryFromBrowseNode(
                                                                      *NodeID::make(NodeClasses::BrowseLibrary, 21)),
                                                                  21),
        DispatchType::WorkerThread);
    const NodeIDPtr fromServer = BrowseSource::getBrowseServerLibsID().clone();
    // Each of the three nodes must be invalidated exactly once and get no other signal. The server
    // group is included although it was never listed in this test.
    EXPECT_TRUE(pumpMainLoopUntil([&] {
        return recorder->signalsAbout(*fromServer, before) == std::vector<std::string>{"invalidated"}
               && recorder->signalsAbout(*onDevice, before) == std::vector<std::string>{"invalidated"}
               && recorder->signalsAbout(*librariesRoot, before) == std::vector<std::string>{"invalidated"};
    }));
    // The save dropped the cached list altogether. The listing that follows makes the third
    // request, after the first one and the one from refreshLibraries.
    EXPECT_EQ(source->getCacheStatusForNodeChildList(onDevice), BrowseSource::NoResult);
    listAndWait(onDevice);
    EXPECT_EQ(gets("LibrariesDevice"), 3u);
}

TEST_F(BrowseSourceLoopbackTest, OnlyAChangedListRaisesChildrenInvalidated)
{
    ASSERT_NO_FATAL_FAILURE(start());
    const NodeIDPtr folder = browseFolderID(7001);
    listAndWait(folder);

    // Counts from the start of the recording, so the expected numbers add up: 1 after the first
    // list, still 1 after the same body under a new tag, 2 after the list became empty.
    const auto invalidations = [&] {
        std::size_t n = 0;
        for (const std::string& line : recorder->signalsAbout(*folder)) {
            n += line == "invalidated" ? 1 : 0;
        }
        return n;
    };
    ASSERT_EQ(invalidations(), 1u);

    // The same body under a new tag: a response, but no notice.
    browse.renewETag("ChannelNode/7001");
    source->clearCacheFor(*folder);
    listAndWait(folder);
    EXPECT_EQ(gets("ChannelNode/7001"), 2u);
    EXPECT_EQ(invalidations(), 1u);

    // An empty list replaces the list and is a change.
    browse.setListing("ChannelNode/7001", {});
    source->clearCacheFor(*folder);
    listAndWait(folder);
    const NodeIDListPtr empty = source->listChildrenFor(*folder);
    // An empty list is not null: null means that no list is held, while an empty one says the
    // folder is known to have no children. The status CachedEmpty makes the same distinction.
    ASSERT_TRUE(empty);
    EXPECT_TRUE(empty->empty());
    EXPECT_EQ(source->getCacheStatusForNodeChildList(folder), BrowseSource::CachedEmpty);
    EXPECT_TRUE(source->hasChildNodeListCacheForNodeID(folder));
    EXPECT_EQ(invalidations(), 2u);
}

TEST_F(BrowseSourceLoopbackTest, AFailedFolderIsToldOnlyWhenNothingCachedCanStandIn)
{
    ASSERT_NO_FATAL_FAILURE(start());
    const NodeIDPtr parent = browseFolderID(7001);
    listAndWait(parent);
    const NodeIDPtr drafts = browseFolderID(7102);
    // Listing the parent made the Drafts node known, but it has no list of its own that could
    // stand in when its request fails.
    ASSERT_TRUE(source->getNode(*drafts));
    // Two failures are scripted because two requests reach the server: the first listing and the
    // one after the remembered failure has run out.
    browse.scriptFailures("ChannelNode/7102", {502, 502}, "Upstream gateway refused");

    EXPECT_FALSE(listAndWait(drafts));
    EXPECT_EQ(recorder->signalsAbout(*drafts), (std::vector<std::string>{"started", "failed", "finished"}));
    EXPECT_EQ(source->getCacheStatusForNodeChildList(drafts), BrowseSource::Failed);
    EXPECT_TRUE(pumpMainLoopUntil([&] { return !recorder->failureMessages(*drafts).empty(); }));
    EXPECT_EQ(recorder->failureMessages(*drafts),
              (std::vector<std::string>{
                  "The following message may be useful to your VelmorDocs administrator: Upstream gateway refused"}));
    const auto status = log.matching("STATUS: 502");
    ASSERT_EQ(status.size(), 1u);
    EXPECT_EQ(status[0].channel, "BrowseSourceImpl");
    EXPECT_EQ(status[0].level, "ERROR");

    // Up to a second after the failed request, on the session's clock, the
    // failure is repeated from memory, without a request; once more than a
    // second has passed the server is asked again.
    ASSERT_EQ(gets("ChannelNode/7102"), 1u);
    // The steps add up to 0, 999 and 1000 ms after the failure, and at each point the failure is
    // still repeated. The 1 ms after the loop makes 1001 ms, the first moment at which a new
    // request goes out.
    for (const Time::SteadyDuration step : {Time::SteadyDuration(0ms), Time::SteadyDuration(999ms),
                                            Time::SteadyDuration(1ms)}) {
        scheduler.advance(step);
        const std::size_t before = recorder->count();
        source->listChildrenFor(*drafts);
        EXPECT_EQ(gets("ChannelNode/7102"), 1u);
        // A repeated failure gives "failed" alone. There is no start or finish, as no request was
        // made.
        EXPECT_EQ(recorder->signalsAbout(*drafts, before), std::vector<std::string>{"failed"});
    }
    scheduler.advance(1ms);
    EXPECT_FALSE(listAndWait(drafts));
    EXPECT_EQ(gets("ChannelNode/7102"), 2u);

    // A folder with a cached list keeps showing it.
    browse.scriptFailures("ChannelNode/7001", {502}, "Disk full");
    source->clearCacheFor(*parent);
    const std::size_t before = recorder->count();
    listAndWait(parent);
    // The request fails, yet no "failed" is signalled: the three cached children remain on show
    // and the status stays Cached. The finish still comes, so whoever waits for it is released.
    EXPECT_EQ(recorder->signalsAbout(*parent, before), (std::vector<std::string>{"started", "finished"}));
    EXPECT_EQ(source->getCacheStatusForNodeChildList(parent), BrowseSource::Cached);
    EXPECT_EQ(source->listChildrenFor(*parent)->size(), 3u);
    EXPECT_TRUE(recorder->failureMessages(*parent).empty());
}

TEST_F(BrowseSourceLoopbackTest, SearchesAndUnknownNodesAreBrowsedToTheirEnd)
{
    ASSERT_NO_FATAL_FAILURE(start());
    browse.setListing("Search", {BrowseModel::document(8801, "Tender 2025.pdf", 100)});

    const NodePtr search = source->getBrowseSearchNode("tender 2025");
    ASSERT_TRUE(search);
    // The same term gives the same node object and another term gives a different one, so
    // repeating a search does not create a second node for it.
    EXPECT_EQ(source->getBrowseSearchNode("tender 2025"), search);
    EXPECT_NE(source->getBrowseSearchNode("tender 2026"), search);
    EXPECT_EQ(source->getNode(search->getID()), search);
    EXPECT_EQ(search->getTitle(), "tender 2025");

    listAndWait(search->getIDPtr());
    const auto posts = requestsTo("POST", BrowseModel::SearchPath);
    ASSERT_EQ(posts.size(), 1u);
    // The term travels in the body of the POST, not in the path. The search node's identity does
    // not contain it.
    EXPECT_EQ(nlohmann::json::parse(posts[0].body).value("searchTerm", ""), "tender 2025");
    EXPECT_EQ(textsOf(source->listChildrenFor(search->getID())), (std::vector<std::string>{"BrowseChannelNode-8801"}));

    // A search this source never made: nothing to send.
    const std::size_t before = browseRequests();
    EXPECT_FALSE(source->listChildrenFor(*NodeID::make(NodeClasses::BrowseSearch, 4242)));
    EXPECT_EQ(browseRequests(), before);

    // An identity never seen in a response still gets its request and ends.
    const NodeIDPtr unknown = browseFolderID(999);
    NodeIDListPtr list;
    // The listing must neither throw nor hang for an identity the source knows nothing about. It
    // takes the ordinary course of a failed request, with "failed" before "finished".
    EXPECT_NO_THROW(list = listAndWait(unknown));
    EXPECT_FALSE(list);
    EXPECT_EQ(gets("ChannelNode/999"), 1u);
    EXPECT_EQ(recorder->signalsAbout(*unknown), (std::vector<std::string>{"started", "failed", "finished"}));
    EXPECT_TRUE(pumpMainLoopUntil([&] { return recorder->events<NodeEvents::NodeBrowseRequestFinished>(*unknown) == 1; }));
    // Both notices are delivered on the worker pool: either may come first.
    EXPECT_TRUE(pumpMainLoopUntil([&] { return !recorder->failureMessages(*unknown).empty(); }));
    EXPECT_EQ(recorder->failureMessages(*unknown), (std::vector<std::string>{"This resource could not be found."}));
}

TEST_F(BrowseSourceLoopbackTest, ANewStoreStartsFromTheCacheAndOldFilesGoAfterOneMoreUse)
{
    ASSERT_NO_FATAL_FAILURE(start());
    const NodeIDPtr folder = browseFolderID(7001);
    listAndWait(allFiles);
    listAndWait(folder);
    browse.setListing("ChannelNode/7002", {BrowseModel::document(7201, "Old.pdf", 10)});
    listAndWait(browseFolderID(7002));
    // The recorder refers to the old source and has to be gone before the store is closed.
    // attach() makes a new one for the new store.
    recorder.reset();
    closeStore();

    // The two ages lie on either side of the limit for old files. Both lists are still loaded by
    // the new store, but the 10 day old file is removed afterwards while the 6 day old one stays.
    setModifiedDaysAgo(cacheFile("channelNodes", "7002"), 10);
    setModifiedDaysAgo(cacheFile("channelNodes", "7001"), 6);
    // A name that is not a number cannot be a node's value. Loading this file fails with a single
    // log line, keeps the others from being affected in no way, and leaves the file in place.
    writeFile(cacheFile("channelNodes", "notes"), "not a node");

    // With the server unreachable, what the new store shows can have come from the cache files
    // alone.
    server.stopListening();
    const std::size_t sentBefore = browseRequests();
    ASSERT_NO_FATAL_FAILURE(openStore());
    attach();

    EXPECT_TRUE(source->hasChildNodeListCacheForNodeID(folder));
    EXPECT_TRUE(source->hasNodeDataCacheForNodeID(browseFolderID(7102)));
    EXPECT_TRUE(source->hasChildNodeListCacheForNodeID(browseFolderID(7002)));
    EXPECT_EQ(source->getCacheStatusForNodeChildList(folder), BrowseSource::Cached);
    EXPECT_EQ(browseRequests(), sentBefore);
    // The cached children are returned at once, but this is the new source's first listing of the
    // folder, so a request starts as well.
    EXPECT_EQ(textsOf(source->listChildrenFor(*folder)),
              (std::vector<std::string>{"BrowseChannelNode-7101", "BrowseChannelNode-7102", "BrowseChannelNode-7103"}));

    EXPECT_FALSE(boost::filesystem::exists(cacheFile("channelNodes", "7002")));
    EXPECT_TRUE(boost::filesystem::exists(cacheFile("channelNodes", "7001")));
    EXPECT_TRUE(boost::filesystem::exists(cacheFile("channelNodes", "notes")));
    EXPECT_EQ(log.matching("loadResponseCacheInternal failed").size(), 1u);
    // The recorder is new, so the first finish it sees is that of the request just started.
    // Waiting here makes sure the request has ended before the server listens again.
    EXPECT_TRUE(pumpMainLoopUntil([&] { return finishedCount(*folder) == 1; }, 30s));
    server.resumeListening();
}

TEST_F(BrowseSourceLoopbackTest, AResponseThatCannotBeCachedIsStillShown)
{
    ASSERT_NO_FATAL_FAILURE(start());
    const NodeIDPtr folder = browseFolderID(7001);
    {
        // The limit ends with the block, so the whole listing has to run inside it, including the
        // attempt to write the cache file. 16 bytes are too few for the response.
        const FileSizeLimit limit(16);
        ASSERT_TRUE(limit.ok());
        listAndWait(folder);
    }
    EXPECT_FALSE(log.matching("saveResponseToCache failed").empty());
    EXPECT_FALSE(boost::filesystem::exists(cacheFile("channelNodes", "7001")));
    // With no file on disk, the children come from memory: a failed save costs the cache file but
    // not the list.
    EXPECT_EQ(textsOf(source->listChildrenFor(*folder)),
              (std::vector<std::string>{"BrowseChannelNode-7101", "BrowseChannelNode-7102", "BrowseChannelNode-7103"}));
}

TEST_F(BrowseSourceLoopbackTest, TheFixedNodesAreServedWithoutARequest)
{
    ASSERT_NO_FATAL_FAILURE(start());
    const struct {
        const NodeID& id;
        std::string title;
        std::string icon;
        std::string description;
    } fixed[] = {
        {BrowseSource::getBrowseRootID(), "Browse Network", "BrowseRoot", ""},
        {BrowseSource::getBrowseLibsRootID(), "Available Libraries", "BrowseLibrariesRoot",
         "Add more libraries and get more documents on your device"},
        {BrowseSource::getBrowseSourceLocationsID(), "All Files", "BrowseSourceLocationsRoot",
         "Choose new documents to place into libraries, or read online"},
        {BrowseSource::getBrowseAllLibsID(), "All Libraries", "DefaultLibrary", ""},
        {BrowseSource::getBrowseServerLibsID(), "Available From Server", "DefaultLibrary", ""},
        {BrowseSource::getBrowseDeviceLibsID(), "On My Device", "DefaultLibrary", ""},
    };
    // The nodes are available right after the start, before anything has been listed. Their
    // titles, icons and descriptions are built in and do not come from the server.
    for (const auto& c : fixed) {
        const NodePtr node = source->getNode(c.id);
        ASSERT_TRUE(node) << c.id;
        EXPECT_EQ(node->getTitle(), c.title);
        EXPECT_EQ(node->getIconResourceName(), c.icon) << c.id;
        if (!c.description.empty()) {
            EXPECT_EQ(node->getTypeDescription(), c.description) << c.id;
        }
    }

    const std::size_t before = browseRequests();
    EXPECT_EQ(textsOf(source->listChildrenFor(BrowseSource::getBrowseRootID())),
              (std::vector<std::string>{"BrowseSourceLocationsRoot-2", "BrowseLibrariesRoot-1"}));
    // Nothing is made or listed for the bare browse class.
    const NodeIDPtr bare = NodeID::make(NodeClasses::Browse, 7);
    EXPECT_FALSE(source->getNode(*bare));
    EXPECT_FALSE(source->listChildrenFor(*bare));
    EXPECT_EQ(browseRequests(), before);
    // Every list counts as expired as soon as it is handed out.
    const Time::SteadyTimePoint earliest = Time::currentSteadyTime();
    // The expiry is bracketed by two clock readings, one before and one after the call. It must
    // lie between them, that is, at the moment of the call itself.
    const Time::SteadyTimePoint expiry = source->getChildListExpiryFor(*allFiles, Time::SteadyTimePoint());
    EXPECT_LE(earliest, expiry);
    EXPECT_LE(expiry, Time::currentSteadyTime());
    EXPECT_EQ(source->getCacheStatusForNodeChildList(allFiles), BrowseSource::NoResult);
    EXPECT_FALSE(source->getLibraryFromBrowseNodeIDPtr(NodeIDPtr()));
}

TEST_F(BrowseSourceLoopbackTest, EachListedChildsDataIsMarkedStale)
{
    const auto dataFactory = boost::make_shared<FakeNodeDataFactory>();
    DataStoreImpl::Makers makers = DataStoreImpl::defaultMakers();
    // The lambda hands out one shared factory, so the calls the store makes on it are the ones the
    // test reads afterwards.
    makers.nodeDataFactory = [dataFactory](const DataStorePtr&) { return dataFactory; };
    ASSERT_NO_FATAL_FAILURE(start(makers));

    listAndWait(browseFolderID(7001));
    std::vector<std::string> stale;
    // Keeps just the stale marks and drops whatever else the factory recorded. The marks have to
    // be there by the time the request has finished, one for each child in the order of the
    // response.
    for (const std::string& entry : dataFactory->recorded()) {
        if (entry.rfind("existingDataIsStale", 0) == 0) {
            stale.push_back(entry);
        }
    }
    EXPECT_EQ(stale, (std::vector<std::string>{"existingDataIsStale(BrowseChannelNode-7101)",
                                               "existingDataIsStale(BrowseChannelNode-7102)",
                                               "existingDataIsStale(BrowseChannelNode-7103)"}));
}

TEST_F(BrowseSourceLoopbackTest, EachLibraryListingHasItsRequestAndOnlyGroupedLibrariesKnowTheirParent)
{
    browse.setListing("LibrariesAll", {BrowseModel::library(31, "Everything")});
    browse.setListing("LibrariesServer", {BrowseModel::library(32, "Board")});
    browse.setListing("Library/32", {BrowseModel::document(9001, "Minutes.pdf", 300)});
    browse.setListing("Library/31", {});
    ASSERT_NO_FATAL_FAILURE(start());
    const NodeIDPtr allLibraries = BrowseSource::getBrowseAllLibsID().clone();
    const NodeIDPtr fromServer = BrowseSource::getBrowseServerLibsID().clone();
    const NodeIDPtr everything = NodeID::make(NodeClasses::BrowseLibrary, 31);
    const NodeIDPtr board = NodeID::make(NodeClasses::BrowseLibrary, 32);

    // Each row names the node, the listing it must request, the children expected and the cache
    // file. Groups and single libraries are kept in different folders, so their numbers cannot
    // collide.
    const struct {
        NodeIDPtr id;
        std::string listing;
        std::vector<std::string> children;
        std::string file;
    } listings[] = {
        {allLibraries, "LibrariesAll", {"BrowseLibrary-31"}, "libraryGroups/3"},
        {fromServer, "LibrariesServer", {"BrowseLibrary-32"}, "libraryGroups/4"},
        {board, "Library/32", {"BrowseChannelNode-9001"}, "libraries/32"},
    };
    for (const auto& c : listings) {
        listAndWait(c.id);
        EXPECT_EQ(gets(c.listing), 1u) << c.listing;
        EXPECT_EQ(textsOf(source->listChildrenFor(*c.id)), c.children) << c.listing;
        // Splits the path at the slash: "libraryGroups/3" gives the folder "libraryGroups" and the
        // name "3".
        const std::string folder = c.file.substr(0, c.file.find('/'));
        EXPECT_TRUE(boost::filesystem::exists(cacheFile(folder, c.file.substr(folder.size() + 1)))) << c.file;
    }
    EXPECT_TRUE(source->getLibraryFromBrowseNode(*everything));
    EXPECT_FALSE(source->getLibraryFromBrowseNode(*NodeID::make(NodeClasses::BrowseChannelNode, 9001)));

    // Refreshing a library lists its group again only when the group's
    // response recorded it as the parent.
    for (const NodeIDPtr& id : {allLibraries, fromServer, everything, board}) {
        // Clears the interval for the nodes listed just before, so that a refresh is not answered
        // from memory.
        source->clearCacheFor(*id);
    }
    source->refreshNode(*board);
    source->refreshNode(*everything);
    EXPECT_TRUE(pumpMainLoopUntil([&] {
        // Board and its group were each listed once in the loop and once by the refresh, which
        // makes 2. Everything had not been listed before, so its refresh is the first. The group
        // of all libraries stays at one request, because its response is not recorded as a parent.
        return finishedCount(*board) == 2 && finishedCount(*everything) == 1 && finishedCount(*fromServer) == 2;
    }, 30s));
    EXPECT_EQ(gets("LibrariesServer"), 2u);
    EXPECT_EQ(gets("Library/32"), 2u);
    EXPECT_EQ(gets("Library/31"), 1u);
    EXPECT_EQ(gets("LibrariesAll"), 1u);
}

TEST_F(BrowseSourceLoopbackTest, TheUserIsToldWhyAFolderCouldNotBeListed)
{
    ASSERT_NO_FATAL_FAILURE(start());
    listAndWait(browseFolderID(7001));
    // Each case has a folder of its own, since a failure is remembered for a second and would
    // otherwise answer the next case. For 403 and 410 the text is fixed and the server's "Index
    // offline" is left out; for 500 it is passed on to the user.
    const struct {
        NodeID::value_t folder;
        int status; // 0: the server does not answer
        std::string message;
    } cases[] = {
        {7201, 403, "You do not have permission to view this resource."},
        {7202, 410, "This resource could not be found."},
        {7203, 500, "The following message may be useful to your VelmorDocs administrator: Index offline"},
        {7204, 0, "The server could not be contacted."},
    };
    for (const auto& c : cases) {
        const std::string listing = "ChannelNode/" + std::to_string(c.folder);
        browse.setListing(listing, {});
        if (c.status != 0) {
            browse.scriptFailures(listing, {c.status}, "Index offline");
        } else {
            // This has to be the last case, as the server stays unreachable until the loop is
            // over.
            server.stopListening();
        }
        const NodeIDPtr id = browseFolderID(c.folder);
        EXPECT_FALSE(listAndWait(id)) << c.status;
        EXPECT_TRUE(pumpMainLoopUntil([&] { return !recorder->failureMessages(*id).empty(); })) << c.status;
        EXPECT_EQ(recorder->failureMessages(*id), std::vector<std::string>{c.message}) << c.status;
        EXPECT_EQ(source->getCacheStatusForNodeChildList(id), BrowseSource::Failed) << c.status;
    }
    server.resumeListening();
}
