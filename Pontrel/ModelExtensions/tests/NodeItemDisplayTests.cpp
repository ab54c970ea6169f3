// What node items show and answer without a server: the fall-backs before
// login and without an identity, the identity predicates, paths joined
// from the parent chain, identity comparison, and item paths.

#include "Pontrel/ModelExtensions/NodeItem.h"
#include "Pontrel/ModelExtensions/NodeItemPath.h"
#include "Pontrel/ModelExtensions/NodeItemPathViewController.h"
#include "Pontrel/application/InteropInit.h"
#include "Pontrel/generated/Wrappers/Nodes.h"
#include "Pontrel/tests/BridgeTestSupport.h"

#include "Keldar/Data/NodeClass.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

using Item = std::shared_ptr<Pontrel::NodeItem>;
using Items = Pontrel::NodeItem::List;

// Builds an identity of a chosen node class: the global ::NodeID is made first, then boxed, and
// the box is handed to the Pontrel::NodeID wrapper. Where a channel identity is enough, the tests
// call makeChannelNodeID instead.
std::shared_ptr<Pontrel::NodeID> classID(const NodeClass& nodeClass, std::int64_t value)
{
    return std::make_shared<Pontrel::NodeID>(PontrelTest::boxOf(::NodeID::make(nodeClass, value)));
}

// An item with a fixed title, so that paths can be joined without a node.
class TitledItem : public Pontrel::NodeItem {
public:
    // The key comes from NodeItem::construct, so callers pass only the identity and the parent.
    TitledItem(ConstructionKey key, std::shared_ptr<Pontrel::NodeID> id, std::shared_ptr<NodeItem> parent)
        : NodeItem(key, std::move(id), std::move(parent))
    {
    }
    // Replaces the title that would otherwise depend on a node, so path joining can be tested with
    // chosen text.
    std::string title() override { return text; }
    std::string text;
};

// Makes a new object on every call. Two calls with the same id therefore give distinct objects
// with equal identities, which the comparison tests below depend on. The title is set after
// construction because construct takes only the identity and the parent.
Item titled(std::int64_t id, const std::string& title, const Item& parent = nullptr)
{
    auto item = Pontrel::NodeItem::construct<TitledItem>(Pontrel::NodeID::makeChannelNodeID(id), parent);
    item->text = title;
    return item;
}

// A content view as the user interface has one: it keeps the path it was
// given and has its last item selected.
class PathViewDouble : public Pontrel::NodeItemPathViewController {
public:
    void select(const std::shared_ptr<Pontrel::NodeItemPath>& path) override { shown = path; }
    QWidget* view() override { return nullptr; }
    // Answers with at most one item. A null path and a path without items both give an empty list;
    // a path of top, middle and item gives just item.
    Items selectedNodes() override
    {
        return shown && shown->lastItem() ? Items{shown->lastItem()} : Items{};
    }
    // Null until the first select, and null again after select(nullptr).
    std::shared_ptr<Pontrel::NodeItemPath> shown;
};

class NodeItemShownWithoutServer : public ::testing::Test {
protected:
    // GoogleTest builds a new fixture for each test, so the interop is loaded before a test body
    // makes its first identity, and load() is called again for every test that runs in the same
    // process.
    NodeItemShownWithoutServer() { Pontrel::InteropInit::load(); }
};

TEST_F(NodeItemShownWithoutServer, BeforeLoginTheNodesTextsAreEmptyAndEveryAnswerFallsBack)
{
    const Item item = Pontrel::NodeItem::create(Pontrel::NodeID::makeChannelNodeID(7));
    // Asserted rather than expected, because the fall-backs below mean something only while the
    // item has no node.
    ASSERT_FALSE(item->node());
    EXPECT_EQ(item->displayName(), "Item is not available, loading.");
    EXPECT_EQ(item->relativePath(), "Item is not available, loading.");

    // Each reader is paired with its name so that a failure in the loop says which method answered
    // wrongly. The lambdas capture the item by reference and run while it is still in scope.
    const std::vector<std::pair<const char*, std::function<std::string()>>> texts = {
        {"location", [&] { return item->location(); }},
        {"lastModifiedDate", [&] { return item->lastModifiedDate(); }},
        {"downloadedDate", [&] { return item->downloadedDate(); }},
        {"formattedSize", [&] { return item->formattedSize(); }},
        {"fileType", [&] { return item->fileType(); }},
        {"contentType", [&] { return item->contentType(); }},
        {"supplementaryText", [&] { return item->supplementaryText(); }},
        {"supplementaryTextNoSize", [&] { return item->supplementaryTextNoSize(); }},
        {"userSearch", [&] { return item->userSearch(); }},
    };
    for (const auto& [name, read] : texts) {
        EXPECT_EQ(read(), "") << name;
    }
    // isFolder and isFile are both false here: without a node the item is neither, so code must
    // not take "not a folder" to mean "a file".
    const std::vector<std::pair<const char*, std::function<bool()>>> flags = {
        {"isFolder", [&] { return item->isFolder(); }},
        {"isFile", [&] { return item->isFile(); }},
        {"isLeafItem", [&] { return item->isLeafItem(); }},
        {"isBundle", [&] { return item->isBundle(); }},
        {"shouldShowPreview", [&] { return item->shouldShowPreview(); }},
        {"nodeNeedsSync", [&] { return item->nodeNeedsSync(); }},
        {"isWritable", [&] { return item->isWritable(); }},
        {"shouldShowLockIcon", [&] { return item->shouldShowLockIcon(); }},
        {"dataIsReady", [&] { return item->dataIsReady(); }},
        {"hasBrowseCachedResult", [&] { return item->hasBrowseCachedResult(); }},
        {"canOpenIn", [&] { return item->canOpenIn(); }},
        {"canEmail", [&] { return item->canEmail(); }},
        {"canCreateLinks", [&] { return item->canCreateLinks(); }},
        {"isContextSearch", [&] { return item->isContextSearch(); }},
        {"isGlobalSearch", [&] { return item->isGlobalSearch(); }},
    };
    for (const auto& [name, read] : flags) {
        EXPECT_FALSE(read()) << name;
    }
    EXPECT_EQ(item->unicodeIcon(), 0);
    EXPECT_FALSE(item->nodeSecurityPolicy());
    // Unlike the texts in the table, the download status has wording of its own without a node.
    EXPECT_EQ(item->downloadStatus(), "Waiting...");
    EXPECT_FALSE(Pontrel::NodeItem::currentlyRequestedItem());
    // The searches give back null instead of an item, so a caller has to test the result before
    // using it.
    EXPECT_FALSE(item->search("quarterly"));
    EXPECT_FALSE(Pontrel::NodeItem::searchGlobal("quarterly", item));
    EXPECT_FALSE(Pontrel::NodeItem::searchServer("quarterly", item));

    // No server: the browse root's secondary lines are empty too.
    const Item browseRoot = Pontrel::NodeItem::create(classID(NodeClasses::BrowseRoot, 0));
    // The kind comes from the identity alone, so the item counts as the browse root although it
    // has no node.
    ASSERT_TRUE(browseRoot->isBrowseRoot());
    EXPECT_EQ(browseRoot->supplementaryText(), "");
    EXPECT_EQ(browseRoot->supplementaryTextNoSize(), "");

    // A bundle answer set by hand holds without a node.
    item->setIsBundle(true);
    // The same questions were answered with false or an empty text above, so the bundle flag has
    // to be set after both tables have run. isFolder stays false, while isFile, isLeafItem and
    // isWritable turn true.
    EXPECT_TRUE(item->isFile());
    EXPECT_FALSE(item->isFolder());
    EXPECT_TRUE(item->isLeafItem());
    EXPECT_TRUE(item->isWritable());
    EXPECT_EQ(item->supplementaryText(), "Bundle");
}

TEST_F(NodeItemShownWithoutServer, WithoutAnIdentityEveryIdentityAnswerIsFalseOrEmpty)
{
    // The parent is a recents group on purpose: isRecentsRangeNode must then be false for want of
    // an identity, not for want of a suitable parent.
    const Item parent = Pontrel::NodeItem::create(classID(NodeClasses::RecentGroup, 1));
    const Item item = Pontrel::NodeItem::construct(nullptr, parent);
    // The last row shows that equality needs an identity: an item without one is not even equal to
    // itself.
    const std::vector<std::pair<const char*, std::function<bool()>>> predicates = {
        {"showsInMenu", [&] { return item->showsInMenu(); }},
        {"showsChildrenInMenu", [&] { return item->showsChildrenInMenu(); }},
        {"isFormSubmenu", [&] { return item->isFormSubmenu(); }},
        {"isFormLibrary", [&] { return item->isFormLibrary(); }},
        {"isLibrary", [&] { return item->isLibrary(); }},
        {"isLibraryRoot", [&] { return item->isLibraryRoot(); }},
        {"isBrowseLibrary", [&] { return item->isBrowseLibrary(); }},
        {"isRecentsGroupNode", [&] { return item->isRecentsGroupNode(); }},
        {"isRecentsRangeNode", [&] { return item->isRecentsRangeNode(); }},
        {"isBrowseRoot", [&] { return item->isBrowseRoot(); }},
        {"isBrowseNode", [&] { return item->isBrowseNode(); }},
        {"shouldShowEditButton", [&] { return item->shouldShowEditButton(); }},
        {"isSearch", [&] { return item->isSearch(); }},
        {"isServerSearch", [&] { return item->isServerSearch(); }},
        {"shouldShowPreview", [&] { return item->shouldShowPreview(); }},
        {"equals itself", [&] { return item->equals(item); }},
    };
    for (const auto& [name, read] : predicates) {
        EXPECT_FALSE(read()) << name;
    }
    // Visibility is the exception among the yes-or-no answers: an item without an identity still
    // counts as visible.
    EXPECT_TRUE(item->isVisible());
    EXPECT_EQ(item->defaultIcon(), "");
    // No result to check: the call only has to return normally without an identity.
    item->wasViewed();
}

TEST_F(NodeItemShownWithoutServer, TheIdentityPredicatesFollowTheIdentitysKind)
{
    const Item browseRoot = Pontrel::NodeItem::create(classID(NodeClasses::BrowseRoot, 0));
    EXPECT_TRUE(browseRoot->isBrowseRoot());
    EXPECT_FALSE(browseRoot->isBrowseNode()) << "the root is no browse node";
    EXPECT_FALSE(browseRoot->defaultIcon().empty()) << "the icon needs no node";

    const Item serverSearch = Pontrel::NodeItem::create(classID(NodeClasses::BrowseSearch, 4));
    EXPECT_TRUE(serverSearch->isSearch());
    EXPECT_TRUE(serverSearch->isServerSearch());

    const Item group = Pontrel::NodeItem::create(classID(NodeClasses::RecentGroup, 1));
    // A recents range needs both a search identity and a recents group as parent. This item has
    // both; the next two each lack one of them, so neither condition can be dropped unnoticed.
    const Item range = Pontrel::NodeItem::create(classID(NodeClasses::Search, 2), group);
    const Item lone = Pontrel::NodeItem::create(classID(NodeClasses::Search, 2));
    const Item folderUnderGroup = Pontrel::NodeItem::create(Pontrel::NodeID::makeChannelNodeID(3), group);
    EXPECT_TRUE(group->isRecentsGroupNode());
    EXPECT_TRUE(range->isSearch());
    EXPECT_TRUE(range->isRecentsRangeNode());
    EXPECT_FALSE(lone->isRecentsRangeNode()) << "no parent";
    EXPECT_FALSE(folderUnderGroup->isRecentsRangeNode()) << "no search";
    EXPECT_FALSE(range->isRecentsGroupNode());
}

TEST_F(NodeItemShownWithoutServer, AFullPathJoinsTheParentsPathAndTheTrimmedTitle)
{
    struct Case {
        std::string parentTitle;
        std::string title;
        std::string fullPath;
    };
    // A slash is added only where one is needed. "Team/" already ends in one, "Library" gets one,
    // and an empty parent path gets none, so "Docs" does not become "/Docs". Spaces, tabs and
    // newlines around the child's title are trimmed before joining.
    const std::vector<Case> cases = {
        {"Team/", "Plans", "Team/Plans"},
        {"Library", " Q3 ", "Library/Q3"},
        {"", "Docs", "Docs"},
        {"Channels/", "\tDocs\n", "Channels/Docs"},
    };
    for (const Case& c : cases) {
        const Item root = titled(1, c.parentTitle);
        const Item child = titled(2, c.title, root);
        EXPECT_EQ(child->fullPath(), c.fullPath) << "'" << c.parentTitle << "' + '" << c.title << "'";
        EXPECT_EQ(child->pathToLocation(), root->fullPath());
        // An item without a parent is located at "/", although its own full path is just its
        // relative path.
        EXPECT_EQ(root->pathToLocation(), "/");
        EXPECT_EQ(root->fullPath(), root->relativePath());
    }
    const Item top = titled(1, "Team/");
    // Two joins in a row: "Team/" and "Plans" give "Team/Plans", then "Q3" is added after a new
    // slash. Once this statement ends, only the grandchild can keep the middle item alive, so the
    // expectations below also need a child to own its parent.
    const Item grandChild = titled(3, "Q3", titled(2, "Plans", top));
    EXPECT_EQ(grandChild->fullPath(), "Team/Plans/Q3");
    EXPECT_EQ(grandChild->pathToLocation(), "Team/Plans");
}

TEST_F(NodeItemShownWithoutServer, APathFromAnAncestorRunsFromTheChainsOwnItemDownToTheItem)
{
    const Item top = titled(1, "Team");
    const Item middle = titled(2, "Plans", top);
    const Item item = titled(3, "Q3", middle);

    EXPECT_EQ(item->pathFromAncestor(item)->nodeItems(), Items{item});
    EXPECT_EQ(item->pathFromAncestor(titled(3, "another object"))->nodeItems(), Items{item}) << "same identity";
    // An ancestor that is not in the chain gives the whole chain from the top, the same as a null
    // one. The extra parentheses keep the commas inside the braces from splitting the macro's
    // arguments.
    EXPECT_EQ(item->pathFromAncestor(titled(9, "unrelated"))->nodeItems(), (Items{top, middle, item}));
    EXPECT_EQ(item->pathFromAncestor(nullptr)->nodeItems(), (Items{top, middle, item}));
    // Shares id 2 with middle but is a separate object without a parent. A path that started with
    // this object would fail the comparison below, which goes by pointer.
    const Item middleAgain = titled(2, "Plans again");
    EXPECT_EQ(item->pathFromAncestor(middleAgain)->nodeItems(), (Items{middle, item}))
        << "the chain's own item, not the object given";

    PathViewDouble view;
    view.select(item->pathFromAncestor(top));
    EXPECT_EQ(view.selectedNodes(), Items{item});
    view.select(nullptr);
    EXPECT_TRUE(view.selectedNodes().empty());
}

TEST_F(NodeItemShownWithoutServer, ItemsAreEqualByIdentityWhileTheirPointersCompareObjects)
{
    const Item one = titled(5, "one");
    const Item same = titled(5, "same node");
    const Item other = titled(6, "other");
    EXPECT_FALSE(one->equals(nullptr));
    EXPECT_TRUE(one->equals(same));
    // Dereferenced items compare by identity, like equals; the next line compares the shared
    // pointers themselves, which differ.
    EXPECT_TRUE(*one == *same);
    EXPECT_NE(one, same) << "pointers compare the objects";
    EXPECT_FALSE(one->equals(other));
    EXPECT_FALSE(*one == *other);
    const Items list{one};
    // std::find uses the shared pointers' own comparison, so it misses an equal item held in
    // another object. A search by identity needs a predicate that calls equals.
    EXPECT_EQ(std::find(list.begin(), list.end(), same), list.end()) << "containers compare the objects";
}

TEST_F(NodeItemShownWithoutServer, ItemPathsCompareIdentitiesInOrderAndOwnTheirLists)
{
    const Item a = titled(1, "a");
    const Item b = titled(2, "b");
    const Item c = titled(3, "c");
    // Takes the list by value and moves it into the new path, so the caller's items stay usable in
    // later rows.
    const auto path = [](Items items) { return Pontrel::NodeItemPath::allocWithNodeItems(std::move(items)); };

    struct Equality {
        const char* what;
        std::shared_ptr<Pontrel::NodeItemPath> left;
        std::shared_ptr<Pontrel::NodeItemPath> right;
        bool equal;
    };
    const auto abc = path({a, b, c});
    // The row with distinct objects also uses different titles ("A" against "a"), so equality must
    // rest on the ids and their order alone.
    const std::vector<Equality> equalities = {
        {"an absent path", abc, nullptr, false},
        {"the path itself", abc, abc, true},
        {"two empty paths", path({}), path({}), true},
        {"the same ids in distinct objects", abc, path({titled(1, "A"), titled(2, "B"), titled(3, "C")}), true},
        {"another order", abc, path({b, a, c}), false},
        {"a shorter path", abc, path({a, b}), false},
        {"one item made both ways", Pontrel::NodeItemPath::allocWithNodeItem(a), path({a}), true},
    };
    for (const Equality& e : equalities) {
        // equals is called on the left path, which is therefore non-null in every row; only the
        // right one may be absent.
        EXPECT_EQ(e.left->equals(e.right), e.equal) << e.what;
    }

    struct Parts {
        const char* what;
        Items items;
        Item first;
        Item last;
        Items tail;
        Items parent;
    };
    // tail drops the first item and parentPath the last: a, b, c give b, c and a, b. With one item
    // both are empty, and an empty path gives null ends and empty lists instead of failing.
    const std::vector<Parts> parts = {
        {"empty", {}, nullptr, nullptr, {}, {}},
        {"one item", {a}, a, a, {}, {}},
        {"three items", {a, b, c}, a, c, {b, c}, {a, b}},
    };
    for (const Parts& p : parts) {
        const Pontrel::NodeItemPath made(p.items);
        EXPECT_EQ(made.firstItem(), p.first) << p.what;
        EXPECT_EQ(made.lastItem(), p.last) << p.what;
        EXPECT_EQ(made.tail(), p.tail) << p.what;
        // parentPath is dereferenced even for the empty path, so it has to return a path without
        // items there, not null.
        EXPECT_EQ(made.parentPath()->nodeItems(), p.parent) << p.what;
    }

    Pontrel::NodeItemPath replaced(Items{a, b, c});
    // The tail and the parent path are taken before the list is replaced. Afterwards they must
    // still hold b, c and a, b, which would fail if the parent path shared its list with the path
    // it came from.
    const Items tail = replaced.tail();
    const auto parent = replaced.parentPath();
    replaced.setNodeItems({c});
    EXPECT_EQ(replaced.nodeItems(), Items{c});
    EXPECT_EQ(tail, (Items{b, c}));
    EXPECT_EQ(parent->nodeItems(), (Items{a, b}));
}

} // namespace
