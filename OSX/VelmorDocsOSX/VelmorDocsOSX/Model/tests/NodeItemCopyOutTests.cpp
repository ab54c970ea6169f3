// Plain copies of node items out of the encrypted store: documents and
// bundle trees downloaded from the loopback server, decrypted into folders
// of their own and removed with their last reference.

#include "OSX/VelmorDocsOSX/VelmorDocsOSX/Model/tests/NodeItemStoreTest.h"

#include "Keldar/Data/LocalStorage.h"
#include "TestSupport/Core/CoreLogCapture.h"

#include <algorithm>

namespace {

using namespace VelmorTest;
namespace fs = boost::filesystem;

using NodeItemCopyOutTest = NodeItemStoreTest;

// Only the nine permission bits are kept, so the result can be compared with a plain octal mode
// such as 0600.
unsigned modeOf(const fs::path& path)
{
    return static_cast<unsigned>(fs::status(path).permissions()) & 0777u;
}

// Null when no item has the title; callers check before they use it.
std::shared_ptr<Pontrel::NodeItem> titled(const Pontrel::NodeItem::List& items, const std::string& title)
{
    const auto found = std::find_if(items.begin(), items.end(), [&](const auto& item) { return item->title() == title; });
    return found == items.end() ? nullptr : *found;
}

TEST_F(NodeItemCopyOutTest, ADocumentIsCopiedDecryptedUnderItsFileNameIntoANewFolderEachTime)
{
    ASSERT_NO_FATAL_FAILURE(startStore());
    const std::string minutes = "Minutes of the March meeting: budget agreed.";
    const NodePtr node = document(501, "Minutes", std::nullopt, minutes, Open, "application/vnd.oasis.opendocument.text");
    const auto item = itemOf(node);
    ASSERT_TRUE(item);

    // Not on the device yet: no copy, and nothing written for one.
    files.closeGate();
    // The entries of the non-secure folder before any copy. Comparing with this set later shows
    // both that nothing was written and that nothing was left behind.
    const std::set<std::string> before = nonsecureEntries();
    // A missing document gives a null pointer here, not an exception.
    EXPECT_FALSE(NodeItemCore2::temporaryFileForPreview(*item));
    EXPECT_EQ(nonsecureEntries(), before);
    // Opened before the download, which needs the file from the server.
    files.openGate();

    ASSERT_NO_FATAL_FAILURE(download(node));
    const fs::path stored = node->getNodeDataPtr()->getReadPath();
    // Without this check the test could pass on a store that keeps plain files, and would then
    // prove nothing about decryption.
    EXPECT_NE(readFile(stored), minutes) << "the store keeps the document encrypted";

    // Two copies of one item alive at the same time, which shows that they do not share a folder.
    TemporaryNonsecureFilePtr first = NodeItemCore2::temporaryFileForPreview(*item);
    TemporaryNonsecureFilePtr second = NodeItemCore2::temporaryFileForPreview(*item);
    ASSERT_TRUE(first && second);
    for (const TemporaryNonsecureFilePtr& copy : {first, second}) {
        const fs::path path = copy->getNonsecureFilePath();
        // The title has no extension; ".odt" comes from the document's content type.
        EXPECT_EQ(path.filename(), "Minutes.odt");
        // The layout is non-secure folder, then the copy's own folder, then the file, hence two
        // steps up.
        EXPECT_EQ(path.parent_path().parent_path(), DataPaths::getNonsecureFilePath());
        EXPECT_EQ(readFile(path), minutes);
        // The file and its folder are open to their owner alone, as the content is no longer
        // encrypted.
        EXPECT_EQ(modeOf(path), 0600u);
        EXPECT_EQ(modeOf(path.parent_path()), 0700u);
    }
    EXPECT_NE(first->getNonsecureFilePath().parent_path(), second->getNonsecureFilePath().parent_path());

    // These are the last references: the list in the loop above held copies of the pointers, but
    // it is gone by now.
    first.reset();
    second.reset();
    EXPECT_EQ(nonsecureEntries(), before);
}

TEST_F(NodeItemCopyOutTest, ABundleIsCopiedAsItsTreeUnderTheItemsTitles)
{
    ASSERT_NO_FATAL_FAILURE(startStore());
    const std::string preview = "%PDF-1.4 preview of the deck";
    const std::string logo = "\x89PNG logo bytes";
    const NodePtr deck = folder(600, "Deck.pages", std::nullopt);
    const NodePtr previewNode = document(601, "Preview.pdf", 600, preview);
    const NodePtr media = folder(602, "Media", 600);
    const NodePtr logoNode = document(603, "logo.png", 602, logo);
    // A bundle inside the bundle is a file child without document data.
    folder(604, "Theme.key", 600);
    ASSERT_NO_FATAL_FAILURE(download(previewNode));
    ASSERT_NO_FATAL_FAILURE(download(logoNode));

    // Being a folder is not enough: "Deck.pages" is a bundle, while the folder "Media", a document
    // and a null node are not.
    EXPECT_TRUE(NodeItemCore2::isBundleStatic(deck));
    EXPECT_FALSE(NodeItemCore2::isBundleStatic(media));
    EXPECT_FALSE(NodeItemCore2::isBundleStatic(previewNode));
    EXPECT_FALSE(NodeItemCore2::isBundleStatic(NodePtr()));

    const auto item = itemOf(deck);
    // Three children: the preview, the media folder and the inner bundle. Both levels are listed
    // before the copy, so that the whole tree is known when it is walked.
    const Pontrel::NodeItem::List children = listed(item, 3);
    const auto mediaItem = titled(children, "Media");
    ASSERT_TRUE(mediaItem);
    listed(mediaItem, 1);

    const std::set<std::string> before = nonsecureEntries();
    // Starts right before the copy, so the single warning expected below belongs to it.
    CoreLogCapture log;
    TemporaryNonsecureFilePtr copy = NodeItemCore2::temporaryFileForPreview(*item);
    ASSERT_TRUE(copy);
    // For a bundle the copy's path is a directory, with the children below it under their titles.
    const fs::path top = copy->getNonsecureFilePath();
    EXPECT_EQ(top.filename(), "Deck.pages");
    EXPECT_EQ(top.parent_path().parent_path(), DataPaths::getNonsecureFilePath());
    EXPECT_EQ(readFile(top / "Preview.pdf"), preview);
    EXPECT_EQ(readFile(top / "Media" / "logo.png"), logo);
    // The inner bundle is left out with one warning, and the rest of the tree is still copied.
    EXPECT_FALSE(fs::exists(top / "Theme.key"));
    const auto warnings = log.matching("returned NULL NodeData or an empty node.");
    // Fatal on purpose, since the next lines read the first element.
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_EQ(warnings[0].level, "WARN");
    EXPECT_EQ(warnings[0].channel, "NodeItem");

    copy.reset();
    EXPECT_EQ(nonsecureEntries(), before);
}

TEST_F(NodeItemCopyOutTest, AFolderCopyStaysInItsFolderAndAFailedFileCopyReachesTheCaller)
{
    ASSERT_NO_FATAL_FAILURE(startStore());
    // Used as it stands, this title would lead two levels up from the copy's folder. The check on
    // the path below expects the copy exactly where one with an ordinary title would be.
    const NodePtr escaping = folder(700, "../../x", std::nullopt);
    const NodePtr inside = document(701, "Notes.txt", 700, "notes");
    ASSERT_NO_FATAL_FAILURE(download(inside));
    const auto escapingItem = itemOf(escaping);
    listed(escapingItem, 1);
    const std::set<std::string> before = nonsecureEntries();
    {
        const TemporaryNonsecureFilePtr copy = NodeItemCore2::recursivelyCopyOut(*escapingItem, {});
        ASSERT_TRUE(copy);
        const fs::path top = copy->getNonsecureFilePath();
        EXPECT_EQ(top.parent_path().parent_path(), DataPaths::getNonsecureFilePath()) << top;
        EXPECT_EQ(readFile(top / "Notes.txt"), "notes");
    }
    // The copy's last reference ended with the block above, so its folder must be gone.
    EXPECT_EQ(nonsecureEntries(), before);

    // A child whose data is not on the device: the whole copy fails, and
    // what it made is gone with it.
    files.closeGate();
    const NodePtr pending = folder(710, "Pending", std::nullopt);
    document(711, "Later.txt", 710, "later");
    const auto pendingItem = itemOf(pending);
    listed(pendingItem, 1);
    // Unlike the inner bundle, which is skipped, a document that cannot be opened ends the whole
    // copy, so the caller never gets a tree that lacks it unnoticed.
    EXPECT_THROW(NodeItemCore2::recursivelyCopyOut(*pendingItem, {}), LocalStorage::FileOpenError);
    // No copy was returned that could be released, so the folder begun for it must have been
    // removed while the exception was passing through.
    EXPECT_EQ(nonsecureEntries(), before);
    files.openGate();
}

} // namespace
