// Node items without a server: archiving, the item factories and the
// class-level roots, and the properties the library screens read from
// device libraries and directory entries.

#include "Pontrel/ModelExtensions/DocsItemFactory.h"
#include "Pontrel/ModelExtensions/NodeItem.h"
#include "Pontrel/ModelExtensions/PinboardItem.h"
#include "Pontrel/application/ApplicationServices.h"
#include "Pontrel/application/BridgeEventBus.h"
#include "Pontrel/application/EventBusStatics.h"
#include "Pontrel/application/InteropInit.h"
#include "Pontrel/generated/Wrappers/Events_nodes.h"
#include "Pontrel/generated/Wrappers/Datastore.h"
#include "Pontrel/generated/Wrappers/Nodes.h"
#include "Pontrel/generated/Wrappers/Rest.h"
#include "Pontrel/generated/Wrappers/ServerModel_UsersAndGroups.h"
#include "Pontrel/generated/Wrappers/Sync.h"
#include "Pontrel/tests/BridgeTestSupport.h"

#include "Halvik/Util/Formatter.h"
#include "Halvik/Async/WorkQueues.h"
#include "Keldar/Data/NodeClass.h"
#include "TestSupport/AtOnce.h"
#include "TestSupport/MainLoopHelpers.h"
#include "TestSupport/TestSupport.h"

#include <QImage>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <atomic>
#include <cstdlib>
#include <mutex>
#include <typeinfo>

namespace {

// The global ::NodeID takes the node class as an argument, so a test can name PinboardGroup as
// easily as ChannelNode; the wrapper ID is then made around the boxed result.
std::shared_ptr<Pontrel::NodeID> coreID(const NodeClass& nodeClass, std::int64_t value)
{
    return std::make_shared<Pontrel::NodeID>(PontrelTest::boxOf(::NodeID::make(nodeClass, value)));
}

// Answers nothing, so the plain item is made, and keeps each identity asked.
class RecordingFactory : public Pontrel::NodeItemFactory {
public:
    std::shared_ptr<Pontrel::NodeItem> createNodeItem(const std::shared_ptr<Pontrel::NodeID>& nodeID,
                                                      const std::shared_ptr<Pontrel::NodeItem>&) override
    {
        // The lock covers only the appends. The tests read and clear the list without it, so they
        // must do so while no other thread is creating items.
        std::lock_guard<std::mutex> lock(mutex);
        asked.push_back(nodeID->toString());
        return nullptr;
    }
    std::mutex mutex;
    std::vector<std::string> asked;
};

// GoogleTest builds a new fixture for each test, so load() runs again every time. The item factory
// is class-level state and is reset in the destructor, which runs even when an ASSERT ends a test
// early; otherwise an installed factory would decide the item classes of the next test.
class NodeItemWithoutServer : public ::testing::Test {
protected:
    NodeItemWithoutServer() { Pontrel::InteropInit::load(); }
    ~NodeItemWithoutServer() override { Pontrel::NodeItem::setNodeItemFactory(nullptr); }
};

TEST_F(NodeItemWithoutServer, AnArchiveCarriesTheIdentityAloneAndDecodesToABareUnsubscribedItem)
{
    const auto context = Pontrel::NodeItem::create(Pontrel::NodeID::makeChannelNodeID(3));
    const auto parent = Pontrel::NodeItem::create(Pontrel::NodeID::makeChannelNodeID(4));
    const auto item = Pontrel::NodeItem::create(Pontrel::NodeID::makeChannelNodeID(7), parent);
    // The context, the parent and the four flags are all moved off the values a decoded item is
    // expected to have, so anything leaking into the archive shows up below.
    item->setContext(context);
    item->setSelected(true);
    item->setFilterToShowsInMenu(true);
    item->setForMainMenu(true);
    item->setMouseHoverOver(true);

    const nlohmann::json archive = item->encode();
    // The inner pair makes this an object with one key. Comparing the whole object, not just the
    // key, makes any extra archived field fail the test.
    EXPECT_EQ(archive, (nlohmann::json{{"nodeID", item->nodeID()->fileName()}}));
    // Without this check, an empty text on both sides would satisfy the comparison above.
    EXPECT_FALSE(item->nodeID()->fileName().empty());

    const auto decoded = Pontrel::NodeItem::decode(archive);
    ASSERT_TRUE(decoded);
    // typeid on the dereferenced pointer gives the dynamic class, so a subclass of NodeItem would
    // not pass.
    EXPECT_EQ(typeid(*decoded), typeid(Pontrel::NodeItem));
    EXPECT_TRUE(decoded->nodeID()->equals(item->nodeID()));
    EXPECT_FALSE(decoded->parent());
    EXPECT_FALSE(decoded->context());
    EXPECT_FALSE(decoded->delegate());
    for (const bool flag : {decoded->selected(), decoded->filterToShowsInMenu(), decoded->forMainMenu(),
                            decoded->mouseHoverOver(), decoded->subscribedToChildrenEvent(),
                            decoded->generatingChildren(), decoded->browseIsRunning(),
                            decoded->browseRequestFailed()}) {
        EXPECT_FALSE(flag);
    }
}

TEST_F(NodeItemWithoutServer, AnArchiveWithoutTheTextOfAnIdentityGivesNoItem)
{
    // In order: an identity that is a number, a missing key, text that names no node, a null
    // identity, an array in place of an object, and a valid identity text under the wrong key.
    const std::vector<nlohmann::json> archives = {
        {{"nodeID", 12}}, nlohmann::json::object(), {{"nodeID", "no-such"}}, {{"nodeID", nullptr}},
        nlohmann::json::array(), {{"other", Pontrel::NodeID::makeChannelNodeID(7)->fileName()}}};
    for (const nlohmann::json& archive : archives) {
        EXPECT_FALSE(Pontrel::NodeItem::decode(archive)) << archive.dump();
    }
}

TEST_F(NodeItemWithoutServer, ThePinboardGroupsChildrenArePinboardItemsOnlyWithTheDocumentFactory)
{
    const auto group = Pontrel::NodeItem::create(coreID(NodeClasses::PinboardGroup, 1));
    const auto child = coreID(NodeClasses::ChannelNode, 70);

    // Made before the document factory is installed, with the same child and group that are used
    // again afterwards, so the factory is the only difference between plain and pinned.
    const auto plain = Pontrel::NodeItem::create(child, group);
    EXPECT_EQ(typeid(*plain), typeid(Pontrel::NodeItem));

    Pontrel::DocsItemFactory::install();
    const auto pinned = Pontrel::NodeItem::create(child, group);
    // Being a pinboard group does not make an item a PinboardItem: this one has the group's
    // identity but a channel node as parent. The orphan covers the case of no parent at all.
    const auto groupAgain = Pontrel::NodeItem::create(coreID(NodeClasses::PinboardGroup, 1), plain);
    const auto orphan = Pontrel::NodeItem::create(child);
    EXPECT_EQ(typeid(*pinned), typeid(Pontrel::PinboardItem));
    EXPECT_EQ(pinned->parent(), group);
    EXPECT_EQ(typeid(*groupAgain), typeid(Pontrel::NodeItem));
    EXPECT_EQ(typeid(*orphan), typeid(Pontrel::NodeItem));
    EXPECT_EQ(typeid(*plain), typeid(Pontrel::NodeItem)) << "an item keeps its class";

    for (const auto& item : {group, plain, pinned, groupAgain, orphan}) {
        // create() returns items already subscribed, whichever class was chosen; construct() and
        // decode() do not.
        EXPECT_TRUE(item->subscribedToChildrenEvent());
    }
}

TEST_F(NodeItemWithoutServer, SettingTheRootItemFirstMakesTheMenuRootItemOnceAndReplacesItAtOnce)
{
    const auto factory = std::make_shared<RecordingFactory>();
    Pontrel::NodeItem::setNodeItemFactory(factory);
    const auto replacement = Pontrel::NodeItem::create(Pontrel::NodeID::makeChannelNodeID(9));
    // Creating the replacement also asked the factory, so that entry is dropped to leave only the
    // requests for root items.
    factory->asked.clear();

    Pontrel::NodeItem::setRootItem(replacement);
    EXPECT_EQ(Pontrel::NodeItem::rootItem(), replacement);
    // One entry means the menu root item was made a single time, although the replacement took its
    // place straight away and rootItem() was read afterwards.
    EXPECT_EQ(factory->asked, std::vector<std::string>{Pontrel::MenuSource::getMenuRootID()->toString()});

    const auto sourceLocations = Pontrel::NodeItem::sourceLocationRootItem();
    ASSERT_TRUE(sourceLocations);
    EXPECT_TRUE(sourceLocations->nodeID()->equals(Pontrel::BrowseSource::getBrowseSourceLocationsID()));
    EXPECT_EQ(Pontrel::NodeItem::sourceLocationRootItem(), sourceLocations);
    // The menu root plus the source locations root make two; the second call to
    // sourceLocationRootItem() returned the same item and added no request.
    EXPECT_EQ(factory->asked.size(), 2u);
}

// Counts the failures it is told of.
class FailureCounter : public Pontrel::NodeItemDelegate {
public:
    void childrenUpdated(const std::shared_ptr<Pontrel::NodeItem>&) override {}
    void myselfUpdated(const std::shared_ptr<Pontrel::NodeItem>&) override {}
    void browseFailed(const std::shared_ptr<Pontrel::NodeItem>&, const std::string&) override { ++failures; }
    std::atomic<int> failures{0};
};

TEST_F(NodeItemWithoutServer, TwoThreadsSubscribingOneItemAtOnceSubscribeItOnce)
{
    for (int round = 0; round < 20; ++round) {
        // construct() leaves the item unsubscribed, which create() would not. The identities run
        // from 500 to 519, one for each round, so an event of one round does not name the item of
        // another.
        const auto item = Pontrel::NodeItem::construct(Pontrel::NodeID::makeChannelNodeID(500 + round), nullptr);
        ASSERT_FALSE(item->subscribedToChildrenEvent());
        const auto delegate = std::make_shared<FailureCounter>();
        item->setWeakDelegate(delegate);
        VelmorTest::runAtOnce(2, [&] { item->subscribeToEvents(); });
        EXPECT_TRUE(item->subscribedToChildrenEvent());

        // The failure event serves as a probe: a doubled subscription would report it to the
        // delegate twice.
        Pontrel::getApp()->eventBus->nodeBrowseRequestFailed()->dispatch(
            Pontrel::NodeBrowseRequestFailed::make(item->nodeID(), "Down"));
        ASSERT_TRUE(VelmorTest::pumpMainLoopUntil([&] { return delegate->failures.load() >= 1; }));
        // The wait above ends at the first report. Draining both queues gives a second one time to
        // arrive; without it the exact count could pass too early.
        VelmorTest::drainQueues({Pontrel::EventBusStatics::workQueue(), Halvik::WorkQueues::Main()},
                                std::chrono::seconds(30));
        EXPECT_EQ(delegate->failures.load(), 1) << "round " << round;
    }
}

std::shared_ptr<Pontrel::DeviceLibrary> deviceLibrary(const nlohmann::json& object)
{
    return Pontrel::DeviceLibrary::make(Pontrel::JsonWrapper::make(object.dump()));
}

TEST_F(NodeItemWithoutServer, ALibrarysDescriptionEndsWithItsSizeTextAndAnUnknownSizeReadsAsZero)
{
    // The size of 5000 is ignored while sizeKnown is false: size() gives 0 and the description
    // gets the pending text after a space.
    const auto pending = deviceLibrary({{"id", 41}, {"name", "Legal"}, {"description", "Contracts"},
                                        {"size", 5000}, {"sizeKnown", false}, {"onDevice", true}});
    ASSERT_TRUE(pending);
    EXPECT_EQ(Pontrel::name(*pending), "Legal");
    EXPECT_EQ(Pontrel::desc(*pending), "Contracts Pending size calculation");
    EXPECT_EQ(Pontrel::size(*pending), 0);
    EXPECT_EQ(Pontrel::iden(*pending), 41);
    EXPECT_TRUE(Pontrel::onDevice(*pending));
    EXPECT_FALSE(Pontrel::forcedDownload(*pending));

    // With sizeKnown left out, the size counts as known. The empty description leaves the size
    // text alone, with no leading space, and the missing name reads as an empty string.
    const auto known = deviceLibrary({{"id", 42}, {"description", ""}, {"size", 2500000}, {"forcedSync", true}});
    ASSERT_TRUE(known);
    EXPECT_EQ(Pontrel::desc(*known), Halvik::Formatter::formatFileSize(2500000));
    EXPECT_EQ(Pontrel::size(*known), 2500000);
    EXPECT_EQ(Pontrel::name(*known), "");
    EXPECT_TRUE(Pontrel::forcedDownload(*known));
}

std::string svgOfSize(int width, int height)
{
    return "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + std::to_string(width) + "\" height=\""
           + std::to_string(height) + "\"><rect width=\"" + std::to_string(width) + "\" height=\""
           + std::to_string(height) + "\" fill=\"#3a7\"/></svg>";
}

TEST_F(NodeItemWithoutServer, TheSharedIndicatorIsThePictureOfTheStrongestSharingAndNoneWithoutItsFile)
{
    VelmorTest::TempDir resources;
    const char* before = std::getenv("VELMOR_RESOURCE_DIR");
    // Copied before setenv, since changing the variable may invalidate the pointer getenv
    // returned.
    const std::string kept = before ? before : "";
    ::setenv("VELMOR_RESOURCE_DIR", resources.str().c_str(), 1);
    // Restores the variable on every way out, including a failed ASSERT. The had flag tells an
    // unset variable from an empty one. Being declared after resources, it is destroyed first, so
    // the variable stops naming the directory before the TempDir goes.
    struct Restore {
        std::string value;
        bool had;
        ~Restore() { had ? ::setenv("VELMOR_RESOURCE_DIR", value.c_str(), 1) : ::unsetenv("VELMOR_RESOURCE_DIR"); }
    } restore{kept, before != nullptr};

    // Each picture has its own width, so the width of the returned image tells which file was
    // loaded.
    const struct {
        const char* picture;
        int width;
    } pictures[] = {{"SharedWith", 11}, {"SharedBy", 13}, {"SharedNot", 17}};
    for (const auto& p : pictures) {
        VelmorTest::writeFile(resources.path() / (std::string(p.picture) + ".svg"), svgOfSize(p.width, 5));
    }

    // With both flags set the width is 11, so SharedWith wins over SharedBy; with neither set,
    // SharedNot is used.
    const struct {
        bool sharedWith;
        bool sharedBy;
        int width;
    } cases[] = {{true, true, 11}, {true, false, 11}, {false, true, 13}, {false, false, 17}};
    for (const auto& c : cases) {
        const auto library = deviceLibrary({{"id", 1}, {"sharedWith", c.sharedWith}, {"sharedBy", c.sharedBy}});
        const std::shared_ptr<QImage> image = Pontrel::sharedIndicator(*library);
        ASSERT_TRUE(image) << c.sharedWith << c.sharedBy;
        EXPECT_EQ(image->width(), c.width);
        EXPECT_EQ(image->height(), 5);
    }

    // Both pictures were loaded in the loop above, so these checks also fail if an earlier image
    // is handed out again. A missing file and an unreadable one both give null, with no fallback
    // to another picture.
    boost::filesystem::remove(resources.path() / "SharedWith.svg");
    VelmorTest::writeFile(resources.path() / "SharedBy.svg", "not a picture");
    EXPECT_FALSE(Pontrel::sharedIndicator(*deviceLibrary({{"id", 1}, {"sharedWith", true}})));
    EXPECT_FALSE(Pontrel::sharedIndicator(*deviceLibrary({{"id", 1}, {"sharedBy", true}})));
}

TEST_F(NodeItemWithoutServer, ADirectoryEntryWithoutAnAddressOrIdHasNoEmailAndIdentifierZero)
{
    const auto bare = Pontrel::UserOrGroup::make();
    ASSERT_TRUE(bare);
    EXPECT_EQ(Pontrel::email(*bare), std::nullopt);
    EXPECT_EQ(Pontrel::name(*bare), std::nullopt);
    EXPECT_EQ(Pontrel::identifier(*bare), 0);

    const auto full = Pontrel::UserOrGroup::make();
    full->setName("Dana");
    // An address set to empty text stays distinct from one never set: the first reads as an empty
    // string, the second as nullopt. The identifier has no such distinction, since an unset one
    // reads as 0.
    full->setEmail("");
    full->setId(77);
    EXPECT_EQ(Pontrel::name(*full), std::optional<std::string>("Dana"));
    EXPECT_EQ(Pontrel::email(*full), std::optional<std::string>(""));
    EXPECT_EQ(Pontrel::identifier(*full), 77);
}

} // namespace
