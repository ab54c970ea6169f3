// A row's contextual menu over a real store logged in to the loopback
// server: what a document offers by its channel's policy and its place (in a
// library or not), and the "Add to Library" submenu as the library list
// arrives from the server, fails, and is asked for again.

#include "OSX/VelmorDocsOSX/VelmorDocsOSX/Model/tests/NodeItemStoreTest.h"
#include "OSX/VelmorDocsOSX/VelmorDocsOSX/Views/QVNavigationCellHelper.h"

#include "Keldar/Data/NodeClass.h"
#include "Keldar/Data/NodeFactory.h"
#include "Keldar/Data/NodeSource/NodeSource.h"
#include "TestSupport/Loopback/BrowseModel.h"
#include "TestSupport/Qt/QtTestSupport.h"
#include "TestSupport/Qt/ScratchXdgTree.h"
#include "TestSupport/TestSupport.h"

#include <QtWidgets/QMenu>

#include <nlohmann/json.hpp>

#include <memory>
#include <string>
#include <vector>

using namespace std::chrono_literals;

namespace {

using namespace VelmorTest;
using Item = std::shared_ptr<Pontrel::NodeItem>;

// Before the store's login, which reads the texts first.
struct MenuShippedResources {
    // A base class rather than a member, and listed first, because bases are constructed in their
    // listed order: the texts are in place before NodeItemStoreTest is set up.
    MenuShippedResources() { useShippedResources(); }
};

// Library nodes by id, as the library source gives them to the left menu.
class MenuLibraryNodes : public NodeSource {
public:
    void add(const NodePtr& node) { nodes_.push_back(node); }
    NodePtr getNode(const NodeID& id) override
    {
        // A linear search in the order of adding; the first node with the id wins, and an unknown
        // id gives a null pointer.
        for (const NodePtr& node : nodes_) {
            if (node->getID() == id) {
                return node;
            }
        }
        return NodePtr();
    }

private:
    std::vector<NodePtr> nodes_;
};

// A library entry of the server's library listing.
std::string menuLibraryEntry(std::int64_t id, const std::string& name, bool onDevice, bool canEdit = true)
{
    // Id and name appear both here and in the outer entry, so the two levels agree. One argument
    // sets both the edit and the owner flag: a library is either fully this user's or not
    // editable.
    const nlohmann::json library{{"id", id},
                                 {"name", name},
                                 {"onThisDevice", onDevice},
                                 {"thisUserCanEdit", canEdit},
                                 {"thisUserIsOwner", canEdit}};
    return nlohmann::json{{"id", id}, {"name", name}, {"library", library}}.dump();
}

// The channels: 1 "open" allows every action, open-in and e-mail; 2
// "sealed" the same actions but neither open-in nor e-mail.
class NodeItemContextMenuTest : private MenuShippedResources, public NodeItemStoreTest {
protected:
    // The id of the library the documents are reached through; the libraries in the server's
    // listing have ids of their own, from 61 on.
    static constexpr NodeID::value_t kLibrary = 55;

    NodeItemContextMenuTest()
    {
        // Widgets need a running QApplication, and the menus under test are QMenu objects.
        qtApplication();
        // A desktop with a mail program, so "Share" has its "Email" entry.
        xdg.addPathShim("xdg-email", "exit 0");
    }
    ~NodeItemContextMenuTest() override
    {
        // The factory was given the address of a member. Members are destroyed after this body, so
        // the source is still valid while it is being unregistered.
        NodeFactory::sharedInstance().unregister(static_cast<const NodeSource*>(&libraryNodes));
    }

    // Sets up the server's policy and library listing before the login, so that the login already
    // brings them. It contains fatal assertions, which only leave this function; callers therefore
    // wrap it in ASSERT_NO_FATAL_FAILURE.
    void startMenuStore()
    {
        static const char* const kFlags[] = {"allowOpenIn",        "allowEmail",          "allowTwoWaySync",
                                             "allowRenameAction",  "allowDeleteAction",   "allowCreateFolderAction",
                                             "allowCopyAction",    "allowMoveAction",     "allowAdvancedLibManagement"};
        // The general policy allows all of these, so the differences between the two documents'
        // menus come from the channel entries below.
        for (const char* flag : kFlags) {
            serverPolicy.setMember(flag, "true");
        }
        serverPolicy.setMember("extendedConfiguration", R"({"channelConfigs": {
            "open": {"id": 1, "nsthread": 1, "securityPolicy": {"allowOpenIn": true, "allowEmail": true,
                "allowTwoWaySync": true, "allowRenameAction": true, "allowDeleteAction": true,
                "allowCreateFolderAction": true, "allowCopyAction": true, "allowMoveAction": true}},
            "sealed": {"id": 2, "nsthread": 2, "securityPolicy": {"allowOpenIn": false, "allowEmail": false,
                "allowTwoWaySync": true, "allowRenameAction": true, "allowDeleteAction": true,
                "allowCreateFolderAction": true, "allowCopyAction": true, "allowMoveAction": true}}}})");
        // One library for each case: 61 and 63 are on the device, 62 is only online, and 64 is on
        // the device but not editable, so it must be missing from the submenu.
        browse.setListing("LibrariesAll", {menuLibraryEntry(61, "Handbook", true), menuLibraryEntry(62, "Archive", false),
                                           menuLibraryEntry(63, "Board", true), menuLibraryEntry(64, "Locked", true, false)});
        DataStoreImpl::Makers makers = DataStoreImpl::defaultMakers();
        // Only the sync controller is replaced, by a recorder; the other parts of the store are
        // the default ones.
        makers.syncController = [](const DataStorePtr&) { return boost::make_shared<SyncControllerRecorder>(); };
        ASSERT_NO_FATAL_FAILURE(loginAndOpenStore(makers));
        // The policy may arrive after the login returns. Going on without it would build menus
        // from incomplete permissions, so the event loop runs until the needed parts are there,
        // for at most 30 s.
        ASSERT_TRUE(pumpQtUntil(
            [&] {
                const SecurityPolicyConstPtr policy = session->getSecurityPolicy();
                return policy && policy->getAllowEmail() && policy->getAllowAdvancedLibManagement()
                       && policy->getExtendedConfiguration();
            },
            30s));
        // The loopback login reply carries no version; removing from a
        // library asks for one.
        config->setServerVersion("9.0.0.0");
        // Made after the login, since the node takes the session.
        libraryNodes.add(boost::make_shared<Node>(*NodeID::make(NodeClasses::Library, kLibrary),
                                                  JsonWrapper(R"({"name": "Handbook"})"), session));
        NodeFactory::sharedInstance().registerNodeSourceFor(&libraryNodes, NodeClasses::Library);
    }

    Item libraryItem()
    {
        // Made from the id alone, so the library source must be registered first. A failure is
        // recorded but does not stop the test here.
        auto item = NodeItemCore2::createWithPtr(NodeID::make(NodeClasses::Library, kLibrary));
        EXPECT_TRUE(item && item->isLibrary());
        return item;
    }

    // The menu's entries as a user reads them, "-" for a separator.
    static std::vector<std::string> entries(const QMenu* menu)
    {
        std::vector<std::string> shown;
        for (const QAction* entry : menu->actions()) {
            shown.push_back(entry->isSeparator() ? "-" : entry->text().toStdString());
        }
        return shown;
    }
    // The first entry with this title decides: null when there is none, and also when the entry
    // exists but opens no submenu.
    static QMenu* submenu(QMenu* menu, const std::string& title)
    {
        for (QAction* entry : menu->actions()) {
            if (entry->text().toStdString() == title) {
                return entry->menu();
            }
        }
        return nullptr;
    }
    static QAction* entryTitled(QMenu* menu, const std::string& title)
    {
        for (QAction* entry : menu->actions()) {
            if (entry->text().toStdString() == title) {
                return entry;
            }
        }
        return nullptr;
    }

    // Holds the mail program shim for as long as the test runs.
    ScratchXdgTree xdg;
    BrowseModel browse{server, model};
    MenuLibraryNodes libraryNodes;
};

TEST_F(NodeItemContextMenuTest, ADocumentOffersWhatItsChannelAndItsPlaceAllow)
{
    ASSERT_NO_FATAL_FAILURE(startMenuStore());
    const NodePtr inLibrary = document(801, "Leave.txt", 40, "leave", Open, "text/plain");
    const NodePtr sealed = document(802, "Salaries.txt", 41, "salaries", Closed, "text/plain");
    const NodePtr plain = document(803, "Rota.txt", 40, "rota", Open, "text/plain");
    // The nodes are written to the index with their new writable state before the items are made,
    // because the items below are given only ids.
    for (const NodePtr& node : {inLibrary, sealed, plain}) {
        node->setWritable(true);
        store->getNodeIndex()->writeNode(node, NodeIndex::NoMetadataMerge(), true);
    }
    // As the views list them: a library's documents right below it, a
    // folder's below the folder.
    const Item library = libraryItem();
    // Parents for the rows below: the same kind of document is offered different actions depending
    // on the item it was reached through.
    const Item policies = itemOf(folder(40, "Policies", std::nullopt, Open));
    const Item payroll = itemOf(folder(41, "Payroll", std::nullopt, Closed));
    struct Row {
        const char* what;
        Item item;
        std::vector<std::string> menu;
        std::vector<std::string> share;
    };
    // The tail that the three menus share; writable documents in both channels can be deleted,
    // renamed, cut and copied.
    const std::vector<std::string> edits{"Delete", "-", "Rename", "-", "Cut", "Copy"};
    // The head is taken by value and extended, so a row spells out only what is special to it:
    // "Preview", "-" and "Add to Library" become nine entries.
    const auto with = [&](std::vector<std::string> head) {
        head.insert(head.end(), edits.begin(), edits.end());
        return head;
    };
    // The sealed document loses "Open" and "Share" together with their separators, so no empty
    // group is left. Only the row with a library as parent has "Remove from Library", which also
    // brings a separator before "Delete".
    const Row rows[] = {
        {"a document reached through a library",
         NodeItemCore2::createWithPtr(inLibrary->getIDPtr(), library),
         with({"Open", "-", "Preview", "-", "Share", "-", "Add to Library", "Remove from Library", "-"}),
         {"Email"}},
        {"a document whose channel forbids open-in and e-mail",
         NodeItemCore2::createWithPtr(sealed->getIDPtr(), payroll), with({"Preview", "-", "Add to Library"}), {}},
        {"a document outside any library", NodeItemCore2::createWithPtr(plain->getIDPtr(), policies),
         with({"Open", "-", "Preview", "-", "Share", "-", "Add to Library"}), {"Email"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        // Stops the test at an item without a node, as the checks below dereference the item.
        ASSERT_TRUE(row.item && NodeItemCore2::nodePtr(*row.item));
        // Both permissions can be read off the expected share list because each channel here
        // allows both or neither.
        EXPECT_EQ(row.item->canEmail(), !row.share.empty());
        EXPECT_EQ(row.item->canOpenIn(), !row.share.empty());
        NodeItemBrowserCellHelper helper(nullptr, row.item);
        QMenu* menu = helper.contextualMenu();
        ASSERT_TRUE(menu);
        EXPECT_EQ(entries(menu), row.menu);
        // A missing "Share" is no gap in the test: the comparison above has already decided
        // whether the entry should be there.
        if (QMenu* share = submenu(menu, "Share")) {
            EXPECT_EQ(entries(share), row.share);
        }
        for (QAction* entry : menu->actions()) {
            EXPECT_TRUE(entry->isSeparator() || entry->isEnabled()) << entry->text().toStdString();
        }
    }
}

TEST_F(NodeItemContextMenuTest, TheLibrarySubmenuWaitsForTheListThenOffersTheSyncedThenTheOnlineLibraries)
{
    ASSERT_NO_FATAL_FAILURE(startMenuStore());
    const Item rota = itemOf(document(803, "Rota.txt", std::nullopt, "rota", Open, "text/plain"));
    NodeItemBrowserCellHelper helper(nullptr, rota);

    // While the server has not answered.
    browse.hold();
    // The server is already holding its answers, so the placeholder state is certain to be seen
    // and not a matter of timing.
    QMenu* menu = helper.contextualMenu();
    QMenu* libraries = submenu(menu, "Add to Library");
    ASSERT_TRUE(libraries);
    EXPECT_EQ(entries(libraries), (std::vector<std::string>{"New Library...", "-", "Loading..."}));
    // The placeholder is there to be read, not chosen.
    EXPECT_FALSE(entryTitled(libraries, "Loading...")->isEnabled());
    EXPECT_TRUE(helper.subscribedToLibraryFetch());
    // Waits until the request has reached the server, so the release below answers this very
    // fetch.
    ASSERT_TRUE(pumpQtUntil([&] { return browse.waitingHeld(); }, 30s));
    browse.release();

    // The libraries this user may edit, those on the device first, each
    // group by name.
    const std::vector<std::string> filled{"New Library...", "-", "Board", "Handbook", "-", "Archive"};
    // The submenu already handed out is filled in place; the test keeps using the same pointer and
    // does not ask for a new menu.
    ASSERT_TRUE(pumpQtUntil([&] { return entries(libraries) == filled; }, 30s)) << testing::PrintToString(entries(libraries));
    // The subscription lasts for one answer, so a later menu has to subscribe again.
    EXPECT_FALSE(helper.subscribedToLibraryFetch());
    for (QAction* entry : libraries->actions()) {
        EXPECT_TRUE(entry->isSeparator() || entry->isEnabled()) << entry->text().toStdString();
    }

    // A second menu of the same row subscribes again and is filled by its
    // own fetch.
    browse.setListing("LibrariesAll", {menuLibraryEntry(61, "Handbook", true), menuLibraryEntry(65, "Minutes", true)});
    menu = helper.contextualMenu();
    QMenu* again = submenu(menu, "Add to Library");
    ASSERT_TRUE(again);
    EXPECT_NE(again, libraries);
    EXPECT_TRUE(helper.subscribedToLibraryFetch());
    // With no library that is only online, the second group goes and its separator with it.
    const std::vector<std::string> onlySynced{"New Library...", "-", "Handbook", "Minutes"};
    ASSERT_TRUE(pumpQtUntil([&] { return entries(again) == onlySynced; }, 30s)) << testing::PrintToString(entries(again));
    EXPECT_FALSE(helper.subscribedToLibraryFetch());
}

TEST_F(NodeItemContextMenuTest, AFailedLibraryListSaysSoInTheSubmenu)
{
    ASSERT_NO_FATAL_FAILURE(startMenuStore());
    const Item rota = itemOf(document(803, "Rota.txt", std::nullopt, "rota", Open, "text/plain"));
    NodeItemBrowserCellHelper helper(nullptr, rota);
    // One status code scripts one failure, so the request after it gets the normal listing again.
    browse.scriptFailures("LibrariesAll", {500}, "Library service unavailable");
    QMenu* libraries = submenu(helper.contextualMenu(), "Add to Library");
    ASSERT_TRUE(libraries);
    const std::vector<std::string> failed{"New Library...", "-", "Failed to load libraries"};
    ASSERT_TRUE(pumpQtUntil([&] { return entries(libraries) == failed; }, 30s)) << testing::PrintToString(entries(libraries));
    // Like the loading text, the message cannot be chosen.
    EXPECT_FALSE(entryTitled(libraries, "Failed to load libraries")->isEnabled());
    // A failure ends the subscription as well; otherwise the helper would go on waiting for a
    // fetch that is over.
    EXPECT_FALSE(helper.subscribedToLibraryFetch());

    // The next menu asks again, and the server answers this time.
    QMenu* again = submenu(helper.contextualMenu(), "Add to Library");
    ASSERT_TRUE(again);
    // The complete list, with no trace of the failure: an error is not remembered for the next
    // menu.
    const std::vector<std::string> filled{"New Library...", "-", "Board", "Handbook", "-", "Archive"};
    ASSERT_TRUE(pumpQtUntil([&] { return entries(again) == filled; }, 30s)) << testing::PrintToString(entries(again));
}

} // namespace
