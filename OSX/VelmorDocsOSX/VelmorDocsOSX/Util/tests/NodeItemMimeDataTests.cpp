// Node items as pasteboard data over a real store: the formats each node's
// policy allows, the plain copies behind the file URLs (made on the first
// request, once), the node's deletion ending them, and a drag's data
// outliving the QDrag that showed it.

#include "OSX/VelmorDocsOSX/VelmorDocsOSX/Util/NodeItemMimeData.h"

#include "OSX/VelmorDocsOSX/VelmorDocsOSX/Model/tests/NodeItemStoreTest.h"
#include "OSX/VelmorDocsOSX/VelmorDocsOSX/Util/ClipboardHelperOSX.h"
#include "OSX/VelmorDocsOSX/VelmorDocsOSX/Util/NodeItemPasteboardFormat.h"
#include "TestSupport/Core/CoreLogCapture.h"
#include "TestSupport/Qt/QtTestSupport.h"

#include <QtCore/QUrl>

#include <functional>

namespace {

using namespace VelmorTest;
namespace fs = boost::filesystem;

const QString kUriList = QStringLiteral("text/uri-list");
const QString kNodeItem = QString::fromLatin1(NodeItemPasteboardFormat::kMimeType);

class NodeItemMimeDataTest : public NodeItemStoreTest {
protected:
    NodeItemMimeDataTest() { qtApplication(); }

    boost::shared_ptr<NodeItemPasteboardHolder> holderOf(const NodePtr& node, bool cut = false)
    {
        return boost::make_shared<NodeItemPasteboardHolder>(itemOf(node), cut, false);
    }

    // The local paths of the data's file URLs, read as another program reads
    // them (the bytes of "text/uri-list").
    static std::vector<std::string> pathsOn(const QMimeData& data)
    {
        std::vector<std::string> paths;
        // Asking for the bytes is what makes the plain copies. Lines of a URI list end in CR LF:
        // the split takes the LF, the trim the CR, and the empty piece after the last line is
        // skipped.
        for (const QByteArray& line : data.data(kUriList).split('\n')) {
            const QByteArray trimmed = line.trimmed();
            if (!trimmed.isEmpty()) {
                paths.push_back(QUrl::fromEncoded(trimmed).toLocalFile().toStdString());
            }
        }
        return paths;
    }
};

TEST_F(NodeItemMimeDataTest, EachNodesPolicyDecidesItsFormats)
{
    ASSERT_NO_FATAL_FAILURE(startStore());
    struct Row {
        const char* what;
        // A function rather than a node, so each node is made inside the trace of its own row.
        std::function<NodePtr()> make;
        QStringList formats;
    };
    // The rows separate two rules: the own type follows the right to copy, the URL list the right
    // to open elsewhere, and the latter also needs something that is a file. "Deck.key" is stored
    // as a folder but counts as a bundle and gets a URL; "Projects", with the same policy, does
    // not.
    const Row rows[] = {
        {"file with open-in and copy", [&] { return document(801, "Plan.odt", std::nullopt, "plan", Open); },
         {kNodeItem, kUriList}},
        {"bundle with open-in and copy", [&] { return folder(802, "Deck.key", std::nullopt, Open); },
         {kNodeItem, kUriList}},
        {"folder with copy", [&] { return folder(803, "Projects", std::nullopt, Open); }, {kNodeItem}},
        {"file with copy, open-in forbidden", [&] { return document(804, "Secret.odt", std::nullopt, "s", Closed); },
         {kNodeItem}},
        {"folder with open-in only", [&] { return folder(805, "Shared", std::nullopt, OpenInOnly); }, {}},
        {"file with open-in, neither copy nor move",
         [&] { return document(806, "Flyer.pdf", std::nullopt, "flyer", OpenInOnly); }, {kUriList}},
        {"local node, no policy",
         [&] {
             // Written straight into the index with a null server, so there is no policy to ask;
             // the result is no format at all, not every format.
             const auto node = boost::make_shared<Node>(*NodeID::makeChannelNodeID(807),
                                                        JsonWrapper(R"({"name": "Local.txt", "nodeType": "FILE"})"),
                                                        boost::shared_ptr<Server>());
             store->getNodeIndex()->writeNode(node, NodeIndex::NoMetadataMerge(), true);
             return node;
         },
         {}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        const NodePtr node = row.make();
        // The lists are compared in order, with the own type first. No download is requested here,
        // so the formats are announced without any copy being made.
        EXPECT_EQ(NodeItemMimeData({holderOf(node)}).formats(), row.formats);
    }
    // Mixed holders: the own type carries only those that allow it.
    NodeItemMimeData mixed({holderOf(document(811, "A.pdf", std::nullopt, "a", OpenInOnly)),
                            holderOf(document(812, "B.pdf", std::nullopt, "b", Open))});
    // Node 811 contributes only a URL and node 812 both forms, so the data as a whole has both
    // formats while the own type lists just node 812.
    EXPECT_EQ(mixed.formats(), (QStringList{kNodeItem, kUriList}));
    const auto entries = NodeItemPasteboardFormat::decode(mixed.data(kNodeItem).toStdString());
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].id->getValue(), 812);
}

TEST_F(NodeItemMimeDataTest, TheFileUrlIsOnePlainCopyMadeOnRequestUntilTheNodeIsDeleted)
{
    ASSERT_NO_FATAL_FAILURE(startStore());
    const std::string bytes = "Quarterly report, final.";
    // The name has no extension; the copy's name gets ".pdf", in keeping with the content type.
    const NodePtr node = document(821, "Report", std::nullopt, bytes, Open, "application/pdf");
    ASSERT_NO_FATAL_FAILURE(download(node));
    const auto holder = holderOf(node, true);
    NodeItemMimeData data({holder});
    const std::set<std::string> before = nonsecureEntries();
    EXPECT_EQ(nonsecureEntries(), before) << "no copy before another program asks";

    const std::vector<std::string> first = pathsOn(data);
    ASSERT_EQ(first.size(), 1u);
    EXPECT_EQ(readFile(first[0]), bytes);
    EXPECT_EQ(fs::path(first[0]).filename(), "Report.pdf");
    const std::set<std::string> withCopy = nonsecureEntries();
    // The second request and the one through urls() must give the same path: a new copy per
    // request would leave the other program's earlier path out of step and the folder growing.
    EXPECT_EQ(pathsOn(data), first);
    ASSERT_EQ(data.urls().size(), 1);
    EXPECT_EQ(data.urls()[0].toLocalFile().toStdString(), first[0]);
    EXPECT_EQ(nonsecureEntries(), withCopy) << "one copy serves every request";

    const auto entries = NodeItemPasteboardFormat::decode(data.data(kNodeItem).toStdString());
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_TRUE(entries[0].cut);

    // The store forgets the node, as a sync that finds it deleted does.
    store->getNodeIndex()->remove(node->getID());
    // The copy goes just after the mark that refuses new ones.
    ASSERT_TRUE(pumpQtUntil([&] { return holder->invalidateExternal() && !fs::exists(first[0]); },
                            std::chrono::seconds(30)));
    // The copy's folder goes with it, so no entry is left behind.
    EXPECT_EQ(nonsecureEntries(), before);
    // A request after the deletion gives no URL and does not make the copy anew.
    EXPECT_TRUE(pathsOn(data).empty());
    EXPECT_TRUE(data.hasFormat(kNodeItem)) << "the own type stays";
}

TEST_F(NodeItemMimeDataTest, ADocumentNotOnTheDeviceGivesNoUrlAndSaysSo)
{
    ASSERT_NO_FATAL_FAILURE(startStore());
    // The document was never downloaded and the gate is shut before anything asks for it, so the
    // request finds no content to copy.
    files.closeGate();
    NodeItemMimeData data({holderOf(document(831, "Later.pdf", std::nullopt, "later", Open))});
    // Has to be in place before the request, because the WARN is written while the URLs are being
    // asked for.
    CoreLogCapture log;
    EXPECT_TRUE(pathsOn(data).empty());
    const auto warnings = log.matching("nothing was sent to the pasteboard.");
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_EQ(warnings[0].channel, "NodeItemPasteboardHolder");
    EXPECT_EQ(warnings[0].level, "WARN");
    files.openGate();
}

TEST_F(NodeItemMimeDataTest, ADragsDataOutlivesItsQDragUntilTheNextDrag)
{
    ASSERT_NO_FATAL_FAILURE(startStore());
    const NodePtr first = document(841, "First.pdf", std::nullopt, "first", Open);
    const NodePtr second = document(842, "Second.pdf", std::nullopt, "second", Open);
    ASSERT_NO_FATAL_FAILURE(download(first));
    ASSERT_NO_FATAL_FAILURE(download(second));
    const std::set<std::string> before = nonsecureEntries();
    const auto lastDrag = std::make_shared<DragPasteboard>();

    ClipboardHelperOSX(lastDrag).set({first}, true, true, ClipboardActionStyle::Drag);
    QMimeData* shown = lastDrag->dataForDrag();
    ASSERT_TRUE(shown);
    EXPECT_EQ(shown->formats(), (QStringList{kNodeItem, kUriList}));
    const std::vector<std::string> paths = pathsOn(*shown);
    ASSERT_EQ(paths.size(), 1u);
    delete shown; // as the QDrag does once exec returns
    EXPECT_EQ(readFile(paths[0]), "first") << "a file manager may read after the drop";
    // The pasteboard's own data leads to the same copy, so deleting what the QDrag held neither
    // removed it nor caused a second one.
    EXPECT_EQ(pathsOn(*lastDrag->mimeData()), paths);

    // Setting the next drag drops the first one's data and its copy. Nobody has asked for the
    // second document's URL yet, so the entries are exactly those from before.
    ClipboardHelperOSX(lastDrag).set({second}, true, true, ClipboardActionStyle::Drag);
    EXPECT_FALSE(fs::exists(paths[0]));
    EXPECT_EQ(nonsecureEntries(), before);
}

} // namespace
