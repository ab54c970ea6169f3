/*
 * Nodes are written to a pasteboard through one ClipboardHelperOSX and read back through another
 * over the same pasteboard, for the clipboard as well as for the last drag. The remaining cases
 * put foreign content on the system clipboard directly, as another program would, and check what
 * the helper makes of it. The system clipboard is shared by the whole process, so the fixtures
 * clear it when a test ends. Tests with real nodes start the store first, and those that care
 * about plain copies compare the folder's entries before and after.
 */
#include "OSX/VelmorDocsOSX/VelmorDocsOSX/Util/ClipboardHelperOSX.h"

#include "OSX/VelmorDocsOSX/VelmorDocsOSX/Util/NodeItemPasteboardFormat.h"

#include "OSX/VelmorDocsOSX/PlatformOSX/Application/ApplicationOSX.h"

#include "OSX/VelmorDocsOSX/VelmorDocsOSX/Model/tests/NodeItemStoreTest.h"
#include "OSX/VelmorDocsOSX/VelmorDocsOSX/Util/tests/AnyDocumentSource.h"
#include "TestSupport/Qt/QtTestSupport.h"

#include <QtCore/QMimeData>
#include <QtCore/QUrl>
#include <QtGui/QClipboard>
#include <QtWidgets/QApplication>
#include <boost/make_shared.hpp>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace {

using NodeTexts = std::vector<std::string>;

// Reduces nodes to their ID strings, order kept, so that one comparison covers identity, number
// and order, and a failure prints readable values.
NodeTexts idsOf(const std::deque<NodePtr>& nodes)
{
    NodeTexts ids;
    for (const NodePtr& node : nodes) {
        ids.push_back(node->getID().toString());
    }
    return ids;
}

// For tests that need no store. The application has to exist before the clipboard is touched, and
// the clipboard is cleared afterwards so that no content reaches the next test.
struct ClipboardHelperOSXTest : ::testing::Test {
    ClipboardHelperOSXTest() { VelmorTest::qtApplication(); }
    ~ClipboardHelperOSXTest() override { QGuiApplication::clipboard()->clear(); }
};

// Nodes of a logged-in store whose policy lets them be copied and opened
// elsewhere.
class ClipboardHelperOSXStoreTest : public VelmorTest::NodeItemStoreTest {
protected:
    ClipboardHelperOSXStoreTest() { VelmorTest::qtApplication(); }
    // Runs before the base fixture's destructor, so node data leaves the clipboard while the
    // store's fixture is still there.
    ~ClipboardHelperOSXStoreTest() override { QGuiApplication::clipboard()->clear(); }

    // Makes one folder per value in the order given: {3, 1, 2} gives "Folder 3", "Folder 1",
    // "Folder 2".
    std::deque<NodePtr> nodes(std::initializer_list<NodeID::value_t> values)
    {
        std::deque<NodePtr> result;
        for (const NodeID::value_t value : values) {
            result.push_back(folder(value, "Folder " + std::to_string(value), std::nullopt));
        }
        return result;
    }
};

// The IDs 3, 1, 2 are deliberately unsorted: a reader that sorted them, or went by the store's
// order, would fail.
TEST_F(ClipboardHelperOSXStoreTest, NodesReadBackInOrderWithTheirStyleOnEitherPasteboard)
{
    ASSERT_NO_FATAL_FAILURE(startStore());
    const std::shared_ptr<Pasteboard> forms[] = {std::make_shared<ClipboardPasteboard>(),
                                                 std::make_shared<DragPasteboard>()};
    for (const std::shared_ptr<Pasteboard>& pasteboard : forms) {
        SCOPED_TRACE(typeid(*pasteboard).name());
        ClipboardHelperOSX(pasteboard).set(nodes({3, 1, 2}), true, true, ClipboardActionStyle::Copy);
        // The reader is made once and kept through the two later writes, so it has to take nodes
        // and style from the pasteboard at each call and not from its own first answer.
        const ClipboardHelperOSX reader(pasteboard);
        EXPECT_EQ(idsOf(reader.getNodes()), (NodeTexts{"ChannelNode-3", "ChannelNode-1", "ChannelNode-2"}));
        EXPECT_EQ(reader.getClipboardActionStyle(), ClipboardActionStyle::Copy);

        ClipboardHelperOSX(pasteboard).set(nodes({9}), true, true, ClipboardActionStyle::Cut);
        EXPECT_EQ(idsOf(reader.getNodes()), (NodeTexts{"ChannelNode-9"}));
        EXPECT_EQ(reader.getClipboardActionStyle(), ClipboardActionStyle::Cut);

        // Setting no nodes empties the pasteboard instead of leaving node 9 there. Both a null
        // mimeData and one without formats count as empty.
        ClipboardHelperOSX(pasteboard).set({}, true, true, ClipboardActionStyle::Copy);
        EXPECT_FALSE(reader.hasNodes());
        EXPECT_TRUE(!pasteboard->mimeData() || pasteboard->mimeData()->formats().isEmpty());
    }
}

// The plain copies behind this run's own URLs are for other programs: a
// paste here that took them as files would upload a decrypted copy of a
// document whose policy forbids copying it.
TEST_F(ClipboardHelperOSXStoreTest, ThisRunsOwnNodeItemsAreNeverFilesToPaste)
{
    ASSERT_NO_FATAL_FAILURE(startStore());
    // Node 21 may only be opened elsewhere, so it offers a file URL but no node entry; node 22
    // offers both. A paste here must therefore find node 22 alone, and node 21 must not come back
    // as a file.
    const NodePtr openInOnly = document(21, "Flyer.pdf", std::nullopt, "flyer", OpenInOnly);
    const NodePtr copyable = document(22, "Plan.pdf", std::nullopt, "plan", Open);
    ASSERT_NO_FATAL_FAILURE(download(openInOnly));
    ASSERT_NO_FATAL_FAILURE(download(copyable));
    const std::set<std::string> before = nonsecureEntries();
    const std::shared_ptr<Pasteboard> forms[] = {std::make_shared<ClipboardPasteboard>(),
                                                 std::make_shared<DragPasteboard>()};
    for (const std::shared_ptr<Pasteboard>& pasteboard : forms) {
        SCOPED_TRACE(typeid(*pasteboard).name());
        ClipboardHelperOSX(pasteboard).set({openInOnly, copyable}, true, true, ClipboardActionStyle::Copy);
        const ClipboardHelperOSX reader(pasteboard);
        EXPECT_EQ(idsOf(reader.getNodes()), (NodeTexts{"ChannelNode-22"}));
        EXPECT_TRUE(reader.getFiles().empty());
        // Plain copies are made when the URLs are requested, so an unchanged folder shows that
        // neither hasNodes-style reading nor getFiles asked for them.
        EXPECT_EQ(nonsecureEntries(), before) << "no plain copy is made for a paste here";
    }
}

TEST_F(ClipboardHelperOSXTest, FileUrlsFromAnotherProgramAreFilesAndNoNodes)
{
    auto data = new QMimeData;
    // Three URLs go in and two paths come out: the https address is no local file and is dropped,
    // and the space in "a b.pdf" survives.
    data->setUrls({QUrl::fromLocalFile(QStringLiteral("/home/u/Minutes.odt")),
                   QUrl::fromLocalFile(QStringLiteral("/home/u/a b.pdf")), QUrl(QStringLiteral("https://x.test/"))});
    // The clipboard takes ownership of the data, so the test does not delete it.
    QGuiApplication::clipboard()->setMimeData(data);
    ClipboardHelperOSX helper(std::make_shared<ClipboardPasteboard>());
    // Foreign file URLs carry no style of ours; the one set on the helper is what it reports
    // afterwards.
    helper.setClipboardActionStyle(ClipboardActionStyle::Cut);
    EXPECT_EQ(helper.getFiles(), (std::vector<boost::filesystem::path>{"/home/u/Minutes.odt", "/home/u/a b.pdf"}));
    EXPECT_EQ(helper.getClipboardActionStyle(), ClipboardActionStyle::Cut);
    EXPECT_FALSE(helper.hasNodes());
}

TEST_F(ClipboardHelperOSXTest, NodeDataThisRunDidNotWriteGivesNoNodes)
{
    // Resolves any ChannelNode identity, so an empty result below comes from the data being
    // refused and not from a node that could not be found.
    VelmorTest::AnyDocumentSource documents;
    const auto written = [](const std::string& token, const nlohmann::json& node) {
        return nlohmann::json{{"token", token}, {"nodes", {node}}}.dump();
    };
    const std::string ours = NodeItemPasteboardFormat::runToken();
    // Each value has one flaw: a token that is not this run's, an additional key in the entry, an
    // ID of an unknown class, and an ID with a letter after its number. The last three carry the
    // right token, so the token alone does not let an entry through.
    const std::string values[] = {
        written("00000000-0000-4000-8000-000000000000",
                {{"nodeID", "ChannelNode-1"}, {"com.velmorlabs.osx.nodeitem.cut", false}}),
        written(ours, {{"nodeID", "ChannelNode-1"}, {"com.velmorlabs.osx.nodeitem.cut", false}, {"extra", 1}}),
        written(ours, {{"nodeID", "x-1"}, {"com.velmorlabs.osx.nodeitem.cut", false}}),
        written(ours, {{"nodeID", "ChannelNode-1a"}, {"com.velmorlabs.osx.nodeitem.cut", false}}),
    };
    ClipboardHelperOSX helper(std::make_shared<ClipboardPasteboard>());
    for (const std::string& value : values) {
        SCOPED_TRACE(value);
        auto data = new QMimeData;
        data->setData(QString::fromLatin1(NodeItemPasteboardFormat::kMimeType), QByteArray::fromStdString(value));
        QGuiApplication::clipboard()->setMimeData(data);
        std::deque<NodePtr> found;
        // Refused data must give an empty result and not an exception, since anything can be on
        // the clipboard at a paste.
        EXPECT_NO_THROW(found = helper.getNodes());
        EXPECT_TRUE(found.empty());
    }
}

TEST_F(ClipboardHelperOSXStoreTest, ALogoutEmptiesTheClipboardOfThisRunsNodesAndTheLastDragButLeavesOtherText)
{
    ASSERT_NO_FATAL_FAILURE(startStore());
    const NodePtr copied = document(4, "Copied.pdf", std::nullopt, "copied");
    const NodePtr dragged = document(5, "Dragged.pdf", std::nullopt, "dragged");
    ASSERT_NO_FATAL_FAILURE(download(copied));
    ASSERT_NO_FATAL_FAILURE(download(dragged));
    const std::set<std::string> before = nonsecureEntries();
    const auto lastDrag = std::make_shared<DragPasteboard>();
    // The cleanup gets the drag pasteboard at installation, so the drag set later on the same
    // object is covered too.
    installClipboardLogoutCleanup(lastDrag);
    const auto clipboard = std::make_shared<ClipboardPasteboard>();
    ClipboardHelperOSX(clipboard).set({copied}, true, true, ClipboardActionStyle::Copy);
    ClipboardHelperOSX(lastDrag).set({dragged}, true, true, ClipboardActionStyle::Drag);
    // Another program read both URLs, and the drag has ended.
    ASSERT_EQ(clipboard->mimeData()->urls().size(), 1);
    // The data handed out for a drag belongs to the caller. Deleting it stands in for the end of
    // the QDrag; the pasteboard still has its own data, as the next check shows.
    delete lastDrag->dataForDrag();
    ASSERT_EQ(lastDrag->mimeData()->urls().size(), 1);
    // Each copy adds a folder and the file in it: 2 x 2 = 4 new entries.
    ASSERT_EQ(nonsecureEntries().size(), before.size() + 4) << "two copies, each in its own folder";

    ApplicationOSX::runLogoutHook();
    EXPECT_FALSE(ClipboardHelperOSX(clipboard).hasNodes());
    EXPECT_TRUE(!clipboard->mimeData() || clipboard->mimeData()->formats().isEmpty());
    EXPECT_FALSE(lastDrag->mimeData());
    // Dropping the data also removes the plain copies and their folders, so the entries are back
    // to those from before the copy and the drag.
    EXPECT_EQ(nonsecureEntries(), before);

    // The second run finds content that is not ours; clearing the clipboard unconditionally would
    // destroy what the user copied elsewhere.
    QGuiApplication::clipboard()->setText(QStringLiteral("from another program"));
    ApplicationOSX::runLogoutHook();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("from another program"));
    // The hook is kept beyond this test, so it is taken out again; otherwise a later logout in
    // this process would still run this cleanup.
    ApplicationOSX::setLogoutHook(nullptr);
}

} // namespace
