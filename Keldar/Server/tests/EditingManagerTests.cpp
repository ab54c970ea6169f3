// The editing manager and its documents on a scratch data store: checkout
// and the copy on disk, the policy sidecar, the edit index across restarts,
// uploads of saved copies through the real uploader thread and watcher, and
// the questions when the node changes or goes away on the server.

#include "Keldar/Data/EditableDocument.h"
#include "Keldar/Data/EditableDocumentImpl.h"
#include "Keldar/Interface/tests/DialogTestResponder.h"
#include "Keldar/LocalisedString.h"
#include "Keldar/Security/RiVadidiziEncryptor.h"
#include "Keldar/ServerModelImpl/SecurityPolicy.h"
#include "Keldar/Server/tests/EditingScriptedEditor.h"
#include "Keldar/Server/tests/EditingTestBed.h"
#include "Keldar/Workflow/NodeEvents.h"
#include "Ostrum/EventBus.h"
#include "TestSupport/ChildProcess.h"
#include "TestSupport/Core/CoreLogCapture.h"
#include "TestSupport/MainLoopHelpers.h"

#include <boost/filesystem/fstream.hpp>
#include <cryptopp/aes.h>
#include <cryptopp/filters.h>
#include <cryptopp/modes.h>
#include <cryptopp/sha.h>
#include <gtest/gtest.h>

#include <set>
#include <sstream>

#include <csignal>
#include <cstdio>
#include <cstdlib>

#include <spawn.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace fs = boost::filesystem;
using namespace VelmorTest;

namespace {

// Keeps the permission bits and drops the file type. If stat fails, the expectation is recorded
// and the zeroed struct yields mode 0.
unsigned editingModeOf(const fs::path& path)
{
    struct stat status{};
    EXPECT_EQ(::stat(path.c_str(), &status), 0) << path;
    return status.st_mode & 07777;
}

// The inode tells a file rewritten in place from one replaced under the same name.
ino_t editingInodeOf(const fs::path& path)
{
    struct stat status{};
    EXPECT_EQ(::stat(path.c_str(), &status), 0) << path;
    return status.st_ino;
}

JsonWrapperPtr editingIndexOf(const EditingTestBed& bed)
{
    return JsonWrapper::parse(readFile(bed.workingFolder() / "index.json"));
}

// A missing or unparsable index gives an empty list, so the polling conditions below can test the
// size first and read entry 0 only when there is one.
std::vector<JsonWrapperPtr> editingIndexEntries(const EditingTestBed& bed)
{
    const JsonWrapperPtr index = editingIndexOf(bed);
    return index ? index->getArrayOfObjects("nodes") : std::vector<JsonWrapperPtr>();
}

// Uses the program's own stream hash, so the results compare directly with the ancestorHash values
// in the index and in the uploads.
std::string editingSha1(const std::string& bytes)
{
    std::istringstream stream(bytes);
    return LocalStorage::hashOfStream(stream);
}

// The reader's derivation as these tests supply it: SHA-256 of the text.
std::string editingTestKey(const std::string& text, std::size_t length)
{
    std::string digest;
    CryptoPP::SHA256 hash;
    CryptoPP::StringSource source(text, true, new CryptoPP::HashFilter(hash, new CryptoPP::StringSink(digest)));
    // The digest has 32 bytes, so a length of 32 keeps it whole and a larger length would still
    // give 32.
    return digest.substr(0, length);
}

// A 32-byte key selects AES-256. The filter strips the block padding by default and throws if it
// does not fit, so a wrong key normally ends the test here and not in a later comparison.
std::string editingDecrypt(const std::string& key, const std::string& iv, const std::string& ciphertext)
{
    CryptoPP::CBC_Mode<CryptoPP::AES>::Decryption cipher;
    cipher.SetKeyWithIV(reinterpret_cast<const CryptoPP::byte*>(key.data()), key.size(),
                        reinterpret_cast<const CryptoPP::byte*>(iv.data()), iv.size());
    std::string plain;
    CryptoPP::StringSource source(ciphertext, true,
                                  new CryptoPP::StreamTransformationFilter(cipher, new CryptoPP::StringSink(plain)));
    return plain;
}

// Stands for a save by an editor: the file is opened in place and closed on return. With empty
// bytes it is still opened for writing and closed, but its content stays the same.
void editingAppend(const fs::path& path, const std::string& bytes)
{
    fs::ofstream out(path, std::ios::binary | std::ios::app);
    out << bytes;
}

// The derivation is shared by the whole process. Clearing it in the destructor keeps it from
// reaching later tests, some of which count on having none.
struct ScopedKeyDerivation {
    ScopedKeyDerivation() { RiVadidiziEncryptor::setKeyDerivation(editingTestKey); }
    ~ScopedKeyDerivation() { RiVadidiziEncryptor::setKeyDerivation({}); }
};

boost::shared_ptr<FakeServer> editingServerWithPolicy(const std::string& json)
{
    auto server = boost::make_shared<FakeServer>();
    server->securityPolicy = boost::make_shared<const SecurityPolicy>(JsonWrapper::make(json));
    return server;
}

// The test bed is a base class, so its members (manager, scratch, table, uploads() and the rest)
// are used unqualified in the tests, and *this can be passed where a bed is wanted.
struct EditingManagerTest : ::testing::Test, EditingTestBed {};

TEST_F(EditingManagerTest, CheckoutWritesTheCopyInPlaceAndRecordsIt)
{
    const NodePtr node = fileNode(11, "Budget 2025.xlsx", std::string("first version"));
    makeManager();
    const EditableDocumentPtr document = manager->checkoutDocument(node, false, "");
    ASSERT_TRUE(document);
    const fs::path copy = copyOf(node);
    // One folder lies between the working folder and the file. That level is what lets two copies
    // carry the same file name, as the test of colliding titles below relies on.
    EXPECT_EQ(copy.parent_path().parent_path(), workingFolder());
    EXPECT_EQ(copy.filename(), "Budget 2025.xlsx");
    EXPECT_EQ(document->getFilePath(), copy.string());
    EXPECT_EQ(readFile(copy), "first version");
    EXPECT_EQ(editingModeOf(copy), 0600u);
    EXPECT_EQ(editingModeOf(workingFolder()), 0700u);
    EXPECT_EQ(fs::last_write_time(copy), 1700000123);

    const std::vector<JsonWrapperPtr> entries = editingIndexEntries(*this);
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0]->getString("filePath"), copy.string());
    EXPECT_EQ(entries[0]->getString("ancestorHash"), editingSha1("first version"));
    // The index counts in milliseconds where the file system gives seconds: 1700000123 becomes
    // 1700000123000.
    EXPECT_EQ(entries[0]->getInt64_t("checkoutBinaryLastModifiedTime"), 1700000123000);
    EXPECT_EQ(*NodeID::parseArchiveString(entries[0]->getString("nodeID")), node->getID());

    // Again: the same document; a refresh rewrites the same file.
    const ino_t inode = editingInodeOf(copy);
    EXPECT_EQ(manager->checkoutDocument(node, false, ""), document);
    setData(node, std::string("second version"));
    EXPECT_EQ(manager->checkoutDocument(node, true, ""), document);
    EXPECT_EQ(readFile(copy), "second version");
    // The same inode shows that the refresh wrote into the existing file, so a program that has it
    // open keeps looking at the current copy.
    EXPECT_EQ(editingInodeOf(copy), inode);
    EXPECT_EQ(editingIndexEntries(*this)[0]->getString("ancestorHash"), editingSha1("second version"));
    EXPECT_TRUE(manager->isDocumentCheckedOut(node));
    // The refresh also moved the recorded hash to the second version; with the old hash the
    // rewritten copy would read as an edit by the user.
    EXPECT_FALSE(manager->isDocumentModified(node));
}

// The three rows separate being tracked from being uploaded. "true" gives a 0600 copy that is
// indexed and uploaded, "false" a 0400 copy that is neither, and the empty value a 0600 copy that
// is indexed but not uploaded. The edit count follows the index.
TEST_F(EditingManagerTest, WritabilityDecidesModeUploadsIndexAndCount)
{
    struct Case {
        std::string writable;
        unsigned mode;
        bool uploadable;
        std::size_t inIndex;
    };
    const Case cases[] = {{"true", 0600, true, 1}, {"false", 0400, false, 0}, {"", 0600, false, 1}};
    NodeID::value_t value = 20;
    for (const Case& c : cases) {
        SCOPED_TRACE("writable: " + c.writable);
        ++value;
        const NodePtr node = fileNode(value, "Doc" + std::to_string(value) + ".txt", std::string("text"), c.writable);
        // A new manager for each row, together with the clean-up at the end of the row, lets the
        // index and the count start from nothing, so inIndex can be compared as an absolute
        // number.
        EditingManagerPtr editing = makeManager();
        const EditableDocumentPtr document = editing->checkoutDocument(node, false, "");
        ASSERT_TRUE(document);
        EXPECT_EQ(editingModeOf(copyOf(node)), c.mode);
        EXPECT_EQ(document->isUploadable(), c.uploadable);
        EXPECT_EQ(editingIndexEntries(*this).size(), c.inIndex);
        EXPECT_EQ(editing->getDocumentEditCount(), static_cast<int>(c.inIndex));
        // Only a watched document has an uploader to wake.
        CoreLogCapture capture;
        document->notifyDocumentChanged();
        // The message appears once for a document that was never started and not at all for a
        // started one, which makes it a visible sign of whether an uploader is running.
        EXPECT_EQ(capture.matching("notifyDocumentChanged called before start").size(), c.uploadable ? 0u : 1u);
        editing->cleanupDocument(node->getIDPtr());
        // The clean-up removes the 0400 copy of the second row as well as the writable ones.
        EXPECT_FALSE(fs::exists(copyOf(node)));
    }
}

// Both refusals must leave no trace: neither a copy nor an index file. The first comes from
// missing data, the second from allowOpenIn being false although the data is there.
TEST_F(EditingManagerTest, NoCopyWithoutDataOrWhenThePolicyKeepsTheNodeInside)
{
    makeManager();
    const NodePtr absent = fileNode(31, "Absent.txt", boost::none);
    EXPECT_FALSE(manager->checkoutDocument(absent, false, ""));
    EXPECT_FALSE(fs::exists(copyOf(absent)));
    EXPECT_FALSE(fs::exists(workingFolder() / "index.json"));

    const auto server = editingServerWithPolicy(R"({"allowOpenIn": false, "allowTwoWaySync": true})");
    TestApplication::instance().setServer(server);
    // The node gets the same server as the application, so the policy is found whichever of the
    // two is asked.
    const NodePtr kept = fileNode(32, "Kept.txt", std::string("secret"), "true", server);
    CoreLogCapture capture;
    EXPECT_FALSE(manager->checkoutDocument(kept, false, ""));
    EXPECT_FALSE(fs::exists(copyOf(kept)));
    EXPECT_FALSE(fs::exists(workingFolder() / "index.json"));
    EXPECT_EQ(capture.matching("Opening " + fmt::format("{0}", *kept)
                               + " in other applications is not allowed by the security policy")
                  .size(),
              1u);
    // The same policy also stops a plain copy to a target outside the working folder, so there is
    // no way round it through copyNodeData.
    EXPECT_FALSE(EditableDocument::copyNodeData(kept, scratch / "clip" / "Kept.txt", true));
    EXPECT_FALSE(fs::exists(scratch / "clip" / "Kept.txt"));
}

TEST_F(EditingManagerTest, PolicySidecarNamesAndLayout)
{
    // The suffix goes behind the full name and replaces no extension, so "archive.tar.gz" keeps
    // both of its own and a name without any works too.
    const std::pair<std::string, std::string> names[] = {{"/w/Report.docx", "/w/Report.docx.velmorPolicy"},
                                                         {"/w/Notes", "/w/Notes.velmorPolicy"},
                                                         {"/w/archive.tar.gz", "/w/archive.tar.gz.velmorPolicy"}};
    for (const auto& [copy, sidecar] : names) {
        EXPECT_EQ(EditableDocument::policyFilePathFor(copy), fs::path(sidecar));
    }

    makeManager();
    // No server: a copy, no sidecar.
    const NodePtr loggedOut = fileNode(40, "Before login.txt", std::string("a"));
    ASSERT_TRUE(manager->checkoutDocument(loggedOut, false, ""));
    EXPECT_FALSE(fs::exists(EditableDocument::policyFilePathFor(copyOf(loggedOut))));

    TestApplication::instance().setServer(editingServerWithPolicy(
        R"({"allowOpenIn": true, "allowEmail": false, "allowPrint": true, "allowTwoWaySync": true})"));
    // Without the reader's derivation: the copy, no sidecar, one warning.
    CoreLogCapture capture;
    const NodePtr first = fileNode(41, "First.txt", std::string("b"));
    const NodePtr second = fileNode(42, "Second.txt", std::string("c"));
    ASSERT_TRUE(manager->checkoutDocument(first, false, ""));
    ASSERT_TRUE(manager->checkoutDocument(second, false, ""));
    EXPECT_TRUE(fs::exists(copyOf(second)));
    EXPECT_FALSE(fs::exists(EditableDocument::policyFilePathFor(copyOf(first))));
    // The capture spans both checkouts, so a count of 1 proves that the second one did not repeat
    // the warning.
    EXPECT_EQ(capture.matching("without a policy file").size(), 1u);

    // Stays in force to the end of the test. It must not be set any earlier, since the two
    // checkouts above depend on its absence.
    const ScopedKeyDerivation derivation;
    // Built by hand because the three message fields are needed. They come back in the sidecar
    // under other names: openInMsg as allowOpenInMessage, emailMsg as allowEmailMessage and
    // printMsg as allowPrintMessage.
    const NodePtr budget = boost::make_shared<Node>(
        EditingChannelNodeID(43),
        JsonWrapper(R"({"name": "Budget 2025.xlsx", "nodeType": "FILE", "channelParent": 7, "writable": true,
                        "openInMsg": "Ask IT", "emailMsg": "No mail", "printMsg": "Print away"})"),
        boost::shared_ptr<Server>());
    table.put(budget);
    setData(budget, std::string("cells"));
    ASSERT_TRUE(manager->checkoutDocument(budget, false, ""));
    const fs::path sidecar = copyOf(budget).string() + ".velmorPolicy";
    ASSERT_TRUE(fs::exists(sidecar));
    const std::string bytes = readFile(sidecar);
    ASSERT_GT(bytes.size(), 16u);
    // The last 16 bytes of the file are the initialisation vector, written as decimal digits. The
    // ciphertext is everything before them.
    const std::string iv = bytes.substr(bytes.size() - 16);
    EXPECT_EQ(iv.find_first_not_of("0123456789"), std::string::npos) << iv;
    // The key derives from the full path of the copy, so a sidecar can be read only together with
    // the path it was written for; moving the pair elsewhere would give another key.
    const std::string plain
        = editingDecrypt(editingTestKey(copyOf(budget).string(), 32), iv, bytes.substr(0, bytes.size() - 16));
    // The JSON is wrapped in 28 spaces on either side, 56 in total, so anything longer than 56
    // holds some JSON between them.
    ASSERT_GT(plain.size(), 56u);
    EXPECT_EQ(plain.substr(0, 28), std::string(28, ' '));
    EXPECT_EQ(plain.substr(plain.size() - 28), std::string(28, ' '));
    const JsonWrapperPtr members = JsonWrapper::parse(plain.substr(28, plain.size() - 56));
    ASSERT_TRUE(members);
    // The set is complete: allowTwoWaySync is part of the server's policy above but is not passed
    // on to the reader.
    EXPECT_EQ(members->keyset(), (std::vector<std::string>{"allowEmail", "allowEmailMessage", "allowOpenIn",
                                                           "allowOpenInMessage", "allowPrint", "allowPrintMessage"}));
    EXPECT_FALSE(members->getBool("allowEmail"));
    EXPECT_TRUE(members->getBool("allowOpenIn"));
    EXPECT_TRUE(members->getBool("allowPrint"));
    EXPECT_EQ(members->getString("allowOpenInMessage"), "Ask IT");
    EXPECT_EQ(members->getString("allowEmailMessage"), "No mail");
    EXPECT_EQ(members->getString("allowPrintMessage"), "Print away");
    // The whole file: blocks of padded text, then the vector.
    EXPECT_EQ(bytes.size(), 16 * ((plain.size()) / 16 + 1) + 16);

    // Clean-up takes the sidecar with the copy.
    manager->cleanupDocument(budget->getIDPtr());
    EXPECT_FALSE(fs::exists(copyOf(budget)));
    EXPECT_FALSE(fs::exists(sidecar));
}

TEST_F(EditingManagerTest, SavedChangesAreUploadedOnceEachAndTouchesAreNot)
{
    const NodePtr node = fileNode(50, "Plan.txt", std::string("v1"));
    makeManager();
    ASSERT_TRUE(manager->checkoutDocument(node, false, ""));
    const fs::path copy = copyOf(node);
    const std::string original = editingSha1("v1");

    // A touch: nothing to send, the recorded time stays.
    fs::last_write_time(copy, 1700000500);
    // Opens the copy for writing and closes it with the same bytes, so a watcher that reacts to
    // the close has to compare content to see that nothing changed.
    editingAppend(copy, "");
    ASSERT_FALSE(waitUntil([this] { return !uploads().empty(); }, std::chrono::milliseconds(300)));
    // The file's time is now 1700000500, so the unchanged value shows that the touch was not
    // recorded either.
    EXPECT_EQ(editingIndexEntries(*this)[0]->getInt64_t("checkoutBinaryLastModifiedTime"), 1700000123000);

    // Two changed saves within one second: two uploads, each on the hash before it.
    editingAppend(copy, " more");
    // The second save has to wait for this upload. Made earlier, the two could be picked up as one
    // change and sent once.
    ASSERT_TRUE(waitUntil([this] { return uploads().size() == 1; }));
    editingAppend(copy, " again");
    ASSERT_TRUE(waitUntil([this] { return uploads().size() == 2; }));
    const std::vector<std::string> sent = uploads();
    EXPECT_NE(sent[0].find("ancestorHash=" + original), std::string::npos) << sent[0];
    // The hashes form a chain: the first upload builds on "v1", the second on "v1 more". Were the
    // hash not moved on after the first, the second would name "v1" again.
    EXPECT_NE(sent[1].find("ancestorHash=" + editingSha1("v1 more")), std::string::npos) << sent[1];
    EXPECT_NE(sent[0].find("destination=ChannelNode-7"), std::string::npos) << sent[0];
    // The index is updated after the upload has been recorded and on another thread, so the new
    // hash is waited for and not read at once.
    ASSERT_TRUE(waitUntil([this] {
        const auto entries = editingIndexEntries(*this);
        return entries.size() == 1 && entries[0]->getString("ancestorHash") == editingSha1("v1 more again");
    }));
    EXPECT_TRUE(manager->isDocumentModified(node) == false);
}

TEST_F(EditingManagerTest, AnEditWhoseNodeIsGoneIsReportedNotDroppedUnseen)
{
    const NodePtr node = fileNode(52, "Gone.txt", std::string("v1"));
    makeManager();
    ASSERT_TRUE(manager->checkoutDocument(node, false, ""));
    const fs::path copy = copyOf(node);
    CoreLogCapture capture;
    // The node must leave both the table and the factory's cache. Left in the cache it could still
    // be found, and the edit would be uploaded normally.
    table.forget(node->getID());
    NodeFactory::sharedInstance().getNodeCache().decache(node->getIDPtr());

    editingAppend(copy, " edited");
    // The message is matched with the path of the copy, so that the user's edit can be found again
    // from the log.
    ASSERT_TRUE(waitUntil([&] { return !capture.matching("changes to " + copy.string() + " were not uploaded").empty(); }));
    EXPECT_TRUE(uploads().empty());
}

TEST_F(EditingManagerTest, ARestartOffersTheDocumentAndSendsEditsMadeMeanwhile)
{
    const NodePtr node = fileNode(60, "Kept.txt", std::string("before"));
    const NodePtr gone = fileNode(61, "Gone.txt", std::string("x"));
    {
        const EditingManagerPtr first = makeManager();
        // The program stops: its documents end without being cleaned up.
        first->checkoutDocument(node, false, "")->shutdown();
        first->checkoutDocument(gone, false, "")->shutdown();
        managers.clear();
    }
    // Neither change is seen by a watcher, since both documents have ended. The new manager has to
    // find them by comparing the disk with the index.
    editingAppend(copyOf(node), " and after");
    fs::remove(copyOf(gone));

    const EditingManagerPtr second = makeManager();
    second->load();
    const std::vector<EditableDocumentPtr> unattached = second->getUnattachedDocuments();
    // The entry whose copy has been deleted is not offered, so one of the two is left.
    ASSERT_EQ(unattached.size(), 1u);
    EXPECT_EQ(*unattached[0]->getNodeID(), node->getID());
    // Loading by itself sends nothing although the copy differs from its hash; the upload comes
    // from the reattachment further down.
    EXPECT_TRUE(uploads().empty());

    // Forgetting all keeps the unattached list, and they can still come back.
    second->cleanupAllDocuments();
    EXPECT_TRUE(editingIndexEntries(*this).empty());
    EXPECT_EQ(second->getUnattachedDocuments().size(), 1u);
    second->reattachDocument(node->getIDPtr());
    EXPECT_TRUE(second->getUnattachedDocuments().empty());
    ASSERT_TRUE(waitUntil([this] { return uploads().size() == 1; }));
    // The upload builds on the hash saved before the restart, the version the edit was based on,
    // and not on the content found on disk now.
    EXPECT_NE(uploads()[0].find("ancestorHash=" + editingSha1("before")), std::string::npos);
    // The index records the upload, and no longer the copy that is gone.
    ASSERT_TRUE(waitUntil([this] {
        const auto entries = editingIndexEntries(*this);
        return entries.size() == 1 && entries[0]->getString("ancestorHash") == editingSha1("before and after");
    }));

    // A second reattach finds nothing and writes nothing.
    const std::string index = readFile(workingFolder() / "index.json");
    // The unattached list is empty by now, so the call is a no-op. Comparing the whole file also
    // catches a rewrite that leaves the number of entries unchanged.
    second->reattachDocument(node->getIDPtr());
    EXPECT_EQ(readFile(workingFolder() / "index.json"), index);
}

TEST_F(EditingManagerTest, AnUploadTheQueueDidNotTakeIsNotRecordedAndIsSentAfterARestart)
{
    const NodePtr node = fileNode(62, "Refused.txt", std::string("before"));
    {
        const EditingManagerPtr first = makeManager();
        const EditableDocumentPtr document = first->checkoutDocument(node, false, "");
        // A refused attempt is still listed by uploads(), so two entries prove at least one retry.
        // The flag is static and outlives the manager, which is why it is reset before the second
        // half.
        RecordingUploadAction::refuseNow = true;
        editingAppend(copyOf(node), " and after");
        ASSERT_TRUE(waitUntil([this] { return uploads().size() >= 2; }, std::chrono::seconds(20)));
        // Not queued: the index still holds the hash of what was sent last.
        EXPECT_EQ(editingIndexEntries(*this)[0]->getString("ancestorHash"), editingSha1("before"));
        // The program stops before the queue takes it.
        document->shutdown();
        managers.clear();
    }
    RecordingUploadAction::refuseNow = false;
    // uploads() still holds the refused attempts of the first half, so the next one is counted
    // from here.
    const std::size_t tried = uploads().size();
    const EditingManagerPtr second = makeManager();
    second->load();
    ASSERT_EQ(second->getUnattachedDocuments().size(), 1u);
    second->reattachDocument(node->getIDPtr());
    ASSERT_TRUE(waitUntil([&] { return uploads().size() == tried + 1; }));
    // Still based on "before": the refused attempts have not moved the hash, not even across the
    // restart.
    EXPECT_NE(uploads().back().find("ancestorHash=" + editingSha1("before")), std::string::npos) << uploads().back();
    ASSERT_TRUE(waitUntil([this] {
        const auto entries = editingIndexEntries(*this);
        return entries.size() == 1 && entries[0]->getString("ancestorHash") == editingSha1("before and after");
    }));
}

TEST_F(EditingManagerTest, IndexEntriesAreReadWithTheirFallbacksAndUnsafePathsSkipped)
{
    const NodePtr plain = fileNode(70, "Plain.txt", std::string("p"));
    const NodePtr outside = fileNode(71, "Outside.txt", std::string("o"));
    const NodePtr linked = fileNode(72, "Linked.txt", std::string("l"));
    makeManager();
    // No checkout has run for this node, so the folder and the copy that its index entry refers to
    // are made by hand.
    fs::create_directories(copyOf(plain).parent_path());
    writeFile(copyOf(plain), "p");
    const fs::path victim = scratch / "victim.txt";
    writeFile(victim, "not the program's");
    // This is the file that the path with ".." leads to. It exists so that the entry is turned
    // down for its location and not for a missing file.
    writeFile(scratch / "store" / "victim.txt", "not the program's either");
    // The path of this copy lies inside the working folder, but the link leads out to the victim.
    // A check of the path text alone would accept it.
    fs::create_symlink(victim, copyOf(linked));
    // The last entry names the first node again, through ".." (outside):
    // skipped, and not replacing the first.
    const JsonValue entries = {
        {"nodes",
         {{{"nodeID", plain->getID().archiveToString()}, {"filePath", copyOf(plain).string()}, {"checkoutHash", "abc"}},
          {{"nodeID", outside->getID().archiveToString()}, {"filePath", victim.string()}, {"ancestorHash", "def"}},
          {{"nodeID", linked->getID().archiveToString()}, {"filePath", copyOf(linked).string()}, {"ancestorHash", "ghi"}},
          {{"nodeID", plain->getID().archiveToString()},
           {"filePath", (workingFolder() / ".." / "victim.txt").string()},
           {"ancestorHash", "jkl"}}}}};
    writeFile(workingFolder() / "index.json", entries.dump());

    CoreLogCapture capture;
    manager->load();
    const std::vector<EditableDocumentPtr> loaded = manager->getUnattachedDocuments();
    // One entry of four survives. The fourth has the same node ID as the first, so "abc" below
    // also shows that it did not overwrite it.
    ASSERT_EQ(loaded.size(), 1u);
    const auto document = boost::dynamic_pointer_cast<EditableDocumentImpl>(loaded[0]);
    ASSERT_TRUE(document);
    // The entry has no ancestorHash, so the value is taken from checkoutHash. The missing
    // modification time reads as 0.
    EXPECT_EQ(document->getAncestorHash(), "abc");
    EXPECT_EQ(document->getCheckoutBinaryLastModifiedTime(), 0);
    EXPECT_EQ(capture.matching("Skipping edit index entry").size(), 3u);

    // Skipped entries are neither uploaded nor removed.
    manager->reattachDocument(outside->getIDPtr());
    manager->cleanupDocument(outside->getIDPtr());
    manager->cleanupDocument(linked->getIDPtr());
    // Had one of these entries been tracked, the calls above could have written to or deleted a
    // file outside the working folder; the link itself also has to stay.
    EXPECT_EQ(readFile(victim), "not the program's");
    EXPECT_TRUE(fs::is_symlink(copyOf(linked)));
    EXPECT_TRUE(uploads().empty());
}

TEST_F(EditingManagerTest, AnUnreadableIndexIsLoggedAndRemoved)
{
    // The samples fail at different depths: no text, no JSON, JSON that is no object, a list
    // element that is no object, and an entry with an empty node ID.
    const std::string bad[] = {"", "not json", "null", R"({"nodes": [3]})", R"({"nodes": [{"nodeID": ""}]})"};
    for (const std::string& text : bad) {
        SCOPED_TRACE(text);
        makeManager();
        writeFile(workingFolder() / "index.json", text);
        CoreLogCapture capture;
        manager->load();
        EXPECT_FALSE(capture.onChannel("EditingManager").empty());
        // A malformed entry discards the whole index, unlike an entry with a rejected path, which
        // is skipped while the others are kept.
        EXPECT_FALSE(fs::exists(workingFolder() / "index.json"));
        EXPECT_TRUE(manager->getUnattachedDocuments().empty());
    }
    // No index at all: nothing happens, nothing is logged.
    CoreLogCapture capture;
    // The last round removed the file, so this manager starts in a folder without an index.
    makeManager()->load();
    EXPECT_TRUE(capture.onChannel("EditingManager").empty());
}

// The child of the test below names the parent's store folder here.
const char* const kEditingLimitedChild = "VELMOR_EDITING_LIMITED_SAVE_STORE";

TEST_F(EditingManagerTest, ASaveCutShortByTheFileSizeLimitKeepsThePreviousIndex)
{
    // The test runs twice: as the parent, and in a child process that the parent starts with this
    // variable set. The limit below applies to a whole process and is not raised again, so it must
    // not hit the other tests.
    if (const char* parentStore = std::getenv(kEditingLimitedChild)) {
        // The child: the parent's folder and its one entry, then a second
        // checkout whose index no longer fits under the limit.
        dataStore->basePath = parentStore;
        fileNode(80, "First.txt", std::string("one"));
        // The name of 204 characters becomes part of the path in the new entry, so the index must
        // grow well past its present size, while the copy itself has just 3 bytes and fits.
        const NodePtr second = fileNode(81, std::string(200, 'n') + ".txt", std::string("two"));
        makeManager()->load();
        manager->reattachDocument(EditingChannelNodeID(80).clone());
        const fs::path index = fs::path(parentStore) / "WorkingFolder" / "index.json";
        const std::string before = readFile(index);
        // By default this signal kills the process when a write passes the limit. Ignored, the
        // write fails with an error that the program can handle, which is the case under test.
        std::signal(SIGXFSZ, SIG_IGN);
        // Taken from the current index, so a file of that size still fits and one with another
        // entry does not.
        const rlimit limit{before.size(), before.size()};
        if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) {
            std::printf("setrlimit failed\n");
            std::_Exit(2);
        }
        CoreLogCapture capture;
        // The checkout is expected to succeed even though its index entry cannot be saved; the
        // printed line keeps the two results apart.
        const bool checkedOut = static_cast<bool>(manager->checkoutDocument(second, false, ""));
        std::printf("checked out %d, save failed %d, index kept %d\n", checkedOut ? 1 : 0,
                    capture.matching("save editing manager index").empty() ? 0 : 1, readFile(index) == before ? 1 : 0);
        // _Exit does not flush stdio, so without this the parent might never see the line when
        // stdout is a pipe.
        std::fflush(stdout);
        // No clean-up: it would write the index again.
        std::_Exit(0);
    }

    const NodePtr first = fileNode(80, "First.txt", std::string("one"));
    makeManager();
    ASSERT_TRUE(manager->checkoutDocument(first, false, ""));
    const fs::path index = workingFolder() / "index.json";
    const std::string before = readFile(index);
    ASSERT_EQ(editingIndexEntries(*this).size(), 1u);

    // The link names the running test binary, so the child is the same program, and the filter
    // limits it to this one test.
    const std::string self = fs::read_symlink("/proc/self/exe").string();
    const ChildProcessRun child = runChildProcess(
        {self, "--gtest_filter=EditingManagerTest.ASaveCutShortByTheFileSizeLimitKeepsThePreviousIndex"},
        {std::string(kEditingLimitedChild) + "=" + (scratch / "store").string()});
    ASSERT_EQ(child.exitCode, 0);
    ASSERT_FALSE(child.lines.empty());
    // The test framework prints lines of its own first, so the child's report is looked for at the
    // end.
    EXPECT_EQ(child.lines.back(), "checked out 1, save failed 1, index kept 1");
    // Read again from the parent, so the result does not rest on the child's own view of the file.
    EXPECT_EQ(readFile(index), before);
}

TEST_F(EditingManagerTest, NullArgumentsAndUntrackedIds)
{
    makeManager();
    // A null argument is a caller's mistake and throws. An ID that is merely not tracked, as
    // further down, is harmless: the clean-up returns true and leaves a log line.
    EXPECT_THROW(manager->checkoutDocument(nullptr, false, ""), Zyr::NotInitialized);
    EXPECT_THROW(manager->isDocumentCheckedOut(nullptr), Zyr::NotInitialized);
    EXPECT_THROW(manager->isDocumentModified(nullptr), Zyr::NotInitialized);
    EXPECT_THROW(manager->cleanupDocument(nullptr), Zyr::NotInitialized);
    EXPECT_THROW(manager->reattachDocument(nullptr), Zyr::NotInitialized);

    CoreLogCapture capture;
    EXPECT_TRUE(manager->cleanupDocument(EditingChannelNodeID(99).clone()));
    EXPECT_EQ(capture.matching("was not in the previousEditMap or currentEditMap, nothing to cleanup").size(), 1u);
    EXPECT_EQ(fmt::format("{0}", EditableDocumentPtr()), "EditableDocument(>>empty<<)");
}

TEST_F(EditingManagerTest, AnUntrackedCopyIsComparedWithTheStoredDataAndLeftAlone)
{
    const NodePtr node = fileNode(80, "Loose.txt", std::string("stored"));
    makeManager();
    ASSERT_TRUE(manager->checkoutDocument(node, false, ""));
    // From here on no document is tracked, so there is no recorded hash to go by and the copy is
    // compared with the node's stored data, "stored".
    manager->cleanupAllDocuments();
    EXPECT_FALSE(manager->isDocumentModified(node));
    writeFile(copyOf(node), "edited");
    EXPECT_TRUE(manager->isDocumentModified(node));
    // Asking whether the copy is modified must neither restore it nor start tracking it.
    EXPECT_EQ(readFile(copyOf(node)), "edited");
}

TEST_F(EditingManagerTest, DeleteFileResetsAReadOnlyCopyAndToleratesAMissingOne)
{
    const NodePtr node = fileNode(81, "ReadOnly.txt", std::string("r"), "false");
    makeManager();
    const EditableDocumentPtr document = manager->checkoutDocument(node, false, "");
    ASSERT_TRUE(document);
    const fs::path sidecar = EditableDocument::policyFilePathFor(copyOf(node));
    // No server is set in this test, so the checkout wrote no sidecar. One is placed by hand to
    // see it removed with the copy.
    writeFile(sidecar, "left over");
    EXPECT_TRUE(document->deleteFile());
    EXPECT_FALSE(fs::exists(copyOf(node)));
    writeFile(sidecar, "left over");
    // The copy is already gone here. That still counts as success, and the sidecar is removed
    // nonetheless, so a half-finished deletion can be completed by a second call.
    EXPECT_TRUE(document->deleteFile());
    EXPECT_FALSE(fs::exists(sidecar));
}

TEST_F(EditingManagerTest, AnEditorThatOpensTheCopyAndQuitsEndsTheSession)
{
    const ScopedKeyDerivation derivation;
    TestApplication::instance().setServer(editingServerWithPolicy(R"({"allowOpenIn": true, "allowTwoWaySync": true})"));
    const NodePtr node = fileNode(85, "Edited.txt", std::string("e"));
    makeManager();
    // A weak pointer lets the test watch the document without keeping it alive. The strong one
    // ends with the block below; otherwise the wait for expiry could never succeed.
    boost::weak_ptr<EditableDocument> watched;
    {
        const EditableDocumentPtr document = manager->checkoutDocument(node, false, "");
        ASSERT_TRUE(document);
        watched = document;
    }
    const fs::path copy = copyOf(node);
    ASSERT_TRUE(fs::exists(EditableDocument::policyFilePathFor(copy)));

    // The editor: holds the copy until its input closes, then quits.
    CoreLogCapture capture;
    EditingScriptedEditor editor(copy);
    // The log line shows that the program has begun to look for processes using the copy. The
    // editor must not quit before that, or its opening and closing could both go unnoticed.
    ASSERT_TRUE(waitUntil([&] { return !capture.matching("pidsAccessingPath for path: " + editor.path()).empty(); }));
    EXPECT_EQ(manager->getDocumentEditCount(), 1);
    editor.quit();

    // Copy, sidecar and record gone; the uploader thread let the document go.
    ASSERT_TRUE(waitUntil([&] { return watched.expired(); }));
    EXPECT_FALSE(fs::exists(copy));
    EXPECT_FALSE(fs::exists(EditableDocument::policyFilePathFor(copy)));
    EXPECT_TRUE(editingIndexEntries(*this).empty());
    EXPECT_EQ(manager->getDocumentEditCount(), 0);
    // Nothing was saved, so ending the session must not send a version either.
    EXPECT_TRUE(uploads().empty());
}

TEST_F(EditingManagerTest, TitlesThatMapToOneNameCheckOutToTwoFiles)
{
    struct Case {
        std::string first;
        std::string firstType;
        std::string second;
    };
    // Two ways to collide: a colon in the title becomes an underscore, so "Q1:Q2.txt" meets
    // "Q1_Q2.txt"; and a title without an extension gains one from its content type, so "Budget"
    // as text/plain meets "Budget.txt".
    const Case cases[] = {{"Q1:Q2.txt", "", "Q1_Q2.txt"}, {"Budget", "text/plain", "Budget.txt"}};
    makeManager();
    NodeID::value_t value = 100;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.first + " and " + c.second);
        // Each call takes the next ID, 101 to 104 over both rows. The doubled braces in the format
        // string stand for the single ones of the JSON.
        const auto make = [&](const std::string& title, const std::string& type, const std::string& content) {
            const std::string json = fmt::format(
                R"({{"name": "{0}", "nodeType": "FILE", "channelParent": 7, "writable": true{1}}})", title,
                type.empty() ? std::string() : ", \"contentType\": \"" + type + "\"");
            const NodePtr node = boost::make_shared<Node>(EditingChannelNodeID(++value), JsonWrapper(json),
                                                          boost::shared_ptr<Server>());
            table.put(node);
            setData(node, content);
            return node;
        };
        const NodePtr first = make(c.first, c.firstType, "first of " + c.first);
        const NodePtr second = make(c.second, "", "second of " + c.second);
        // Guards the premise: if the naming rule changes and the titles stop colliding, the rest
        // would pass without testing anything.
        ASSERT_EQ(copyOf(first), copyOf(second)) << "the titles no longer share a name";

        const EditableDocumentPtr one = manager->checkoutDocument(first, false, "");
        const EditableDocumentPtr two = manager->checkoutDocument(second, false, "");
        ASSERT_TRUE(one && two);
        const fs::path firstCopy = one->getFilePath();
        const fs::path secondCopy = two->getFilePath();
        EXPECT_NE(firstCopy, secondCopy);
        // Both keep the name the user sees.
        EXPECT_EQ(firstCopy, copyOf(first));
        // The first copy keeps the usual path. The second has the same file name at a different
        // path, so it is the folder that differs and the user still sees the expected title.
        EXPECT_EQ(secondCopy.filename(), copyOf(second).filename());
        EXPECT_EQ(readFile(firstCopy), "first of " + c.first);
        EXPECT_EQ(readFile(secondCopy), "second of " + c.second);
        EXPECT_TRUE(manager->isDocumentCheckedOut(second));
        // Checked out again, each finds its own.
        EXPECT_EQ(manager->checkoutDocument(second, false, ""), two);

        // Editing the second sends one version of it alone.
        const std::size_t before = uploads().size();
        // Proves that the watcher of the second copy is tied to its own path; the checks after it
        // look for a stray upload or change on the first.
        editingAppend(secondCopy, " edited");
        ASSERT_TRUE(waitUntil([&] { return uploads().size() == before + 1; }));
        EXPECT_NE(uploads().back().find("ancestorHash=" + editingSha1("second of " + c.second)), std::string::npos)
            << uploads().back();
        // Waits for something that should not happen, so this step takes the full 300 ms when the
        // test passes.
        EXPECT_FALSE(waitUntil([&] { return uploads().size() > before + 1; }, std::chrono::milliseconds(300)));
        EXPECT_EQ(readFile(firstCopy), "first of " + c.first);
        EXPECT_FALSE(manager->isDocumentModified(first));
    }
    // The index keeps them apart across a restart.
    std::set<std::string> paths;
    for (const JsonWrapperPtr& entry : editingIndexEntries(*this)) {
        paths.insert(entry->getString("filePath"));
    }
    // Two rows with two documents each. Duplicates would merge in the set, so 4 means that every
    // path is different.
    EXPECT_EQ(paths.size(), 4u);
}

TEST_F(EditingManagerTest, AQuitDuringARetrysWaitSendsTheSaveBeforeTheCopyGoes)
{
    const NodePtr node = fileNode(86, "Retried.txt", std::string("r"));
    makeManager();
    // The returned pointer is dropped at once, so the manager and its threads are what keeps the
    // document alive; the next check shows that they do.
    boost::weak_ptr<EditableDocument> watched = manager->checkoutDocument(node, false, "");
    ASSERT_FALSE(watched.expired());
    const fs::path copy = copyOf(node);
    CoreLogCapture capture;
    EditingScriptedEditor editor(copy);
    ASSERT_TRUE(waitUntil([&] { return !capture.matching("pidsAccessingPath for path: " + editor.path()).empty(); }));

    // The queue does not take the save: tried again every second.
    RecordingUploadAction::refuseNow = true;
    editor.save(" saved");
    ASSERT_TRUE(waitUntil([this] { return !uploads().empty(); }));
    editor.quit();
    // The close is seen (a cleanup check polls at once); two more tries
    // later the copy and its record are still there.
    manager->getDocumentEditCount();
    // Counted after the editor has quit, so the two further attempts are known to come from a
    // document whose editor is already closed.
    const std::size_t before = uploads().size();
    ASSERT_TRUE(waitUntil([&] { return uploads().size() >= before + 2; }, std::chrono::seconds(20)))
        << "the retries stopped: the close cut them short";
    // Deleting the copy at the close would lose the only version with the user's change, so the
    // copy and its entry stay until the queue has taken it.
    EXPECT_EQ(readFile(copy), "r saved");
    ASSERT_EQ(editingIndexEntries(*this).size(), 1u);

    // Taken at last: sent, then cleaned up.
    RecordingUploadAction::refuseNow = false;
    ASSERT_TRUE(waitUntil([&] { return watched.expired(); }, std::chrono::seconds(20)));
    EXPECT_FALSE(fs::exists(copy));
    EXPECT_TRUE(editingIndexEntries(*this).empty());
    // Covers the refused attempts and the accepted one: as no refusal advances the hash, they are
    // all based on "r".
    for (const std::string& sent : uploads()) {
        EXPECT_NE(sent.find("ancestorHash=" + editingSha1("r")), std::string::npos) << sent;
    }
}

TEST_F(EditingManagerTest, ASaveAndQuitDuringAnUploadSendsBothSavesBeforeTheCopyGoes)
{
    const NodePtr node = fileNode(87, "Twice.txt", std::string("t"));
    makeManager();
    boost::weak_ptr<EditableDocument> watched = manager->checkoutDocument(node, false, "");
    const fs::path copy = copyOf(node);
    CoreLogCapture capture;
    EditingScriptedEditor editor(copy);
    ASSERT_TRUE(waitUntil([&] { return !capture.matching("pidsAccessingPath for path: " + editor.path()).empty(); }));

    // The first save's upload is under way when the second save and the
    // quit come.
    RecordingUploadAction::holdNow = true;
    editor.save(" one");
    // The upload has to be under way before the second save is made; otherwise both saves could go
    // out as one version and the case would not arise.
    ASSERT_TRUE(waitUntil([this] { return uploads().size() == 1; }));
    editor.save(" two");
    // Makes sure that the second save is on disk before the quit, so that the hold ends with a
    // newer copy and a closed editor both waiting.
    ASSERT_TRUE(waitUntil([&] { return readFile(copy) == "t one two"; }));
    editor.quit();
    manager->getDocumentEditCount();
    RecordingUploadAction::holdNow = false;

    ASSERT_TRUE(waitUntil([&] { return watched.expired(); }, std::chrono::seconds(20)))
        << uploads().size() << " uploads";
    EXPECT_FALSE(fs::exists(copy));
    const std::vector<std::string> sent = uploads();
    ASSERT_EQ(sent.size(), 2u) << "the second save was not sent before the clean-up";
    // The second upload builds on "t one", the content that the first one sent, and not on the
    // original "t" or on what was on disk when the first one finished.
    EXPECT_NE(sent[1].find("ancestorHash=" + editingSha1("t one")), std::string::npos) << sent[1];
    EXPECT_TRUE(editingIndexEntries(*this).empty());
}

TEST_F(EditingManagerTest, ACopyChangedSinceItsLastUploadIsNeverRemoved)
{
    const NodePtr node = fileNode(88, "Unsent.txt", std::string("u"));
    makeManager();
    ASSERT_TRUE(manager->checkoutDocument(node, false, ""));
    // The queue takes nothing, so the edit stays unsent.
    RecordingUploadAction::refuseNow = true;
    editingAppend(copyOf(node), " edited");
    ASSERT_TRUE(waitUntil([this] { return !uploads().empty(); }));

    // The clean-up compares the copy with the last sent hash and gives up with false. Returning
    // true would tell the caller that the copy was gone.
    EXPECT_FALSE(manager->cleanupDocument(node->getIDPtr()));
    EXPECT_EQ(readFile(copyOf(node)), "u edited");
    // Still tracked, on the hash of what was last sent, so a restart offers it.
    const auto entries = editingIndexEntries(*this);
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0]->getString("ancestorHash"), editingSha1("u"));
    EXPECT_EQ(manager->getDocumentEditCount(), 1);

    // Once sent, the same clean-up removes it.
    RecordingUploadAction::refuseNow = false;
    // The copy stops reading as modified once a retry is accepted and the hash moves on to "u
    // edited". Cleaning up before that would be refused again.
    ASSERT_TRUE(waitUntil([&] { return !manager->isDocumentModified(node); }, std::chrono::seconds(20)));
    EXPECT_TRUE(manager->cleanupDocument(node->getIDPtr()));
    EXPECT_FALSE(fs::exists(copyOf(node)));
}

// The dialog tests compare whole captions and texts, so they load the shipped resources. raise
// delivers on a worker thread, which leaves the test's own thread free to pump the main loop that
// shows the dialogs.
struct EditingDialogTest : EditingManagerTest {
    EditingDialogTest() { useShippedResources(); }

    void raise(const EventPtr& event) { EventBus::sharedInstance().raise(event, DispatchType::WorkerThread); }
};

TEST_F(EditingDialogTest, ANewServerVersionIsOfferedOnceAndYesRefreshes)
{
    const NodePtr node = fileNode(90, "Offer.txt", std::string("old"));
    makeManager();
    const auto document = boost::dynamic_pointer_cast<EditableDocumentImpl>(manager->checkoutDocument(node, false, ""));
    ASSERT_TRUE(document);

    // No: the copy and its hash stay.
    DialogTestResponder responder({Dialogs::DialogResult::No, Dialogs::DialogResult::Yes});
    // Changes the stored data first and announces it afterwards, since the handler compares the
    // two when the event arrives.
    setData(node, std::string("new"));
    raise(boost::make_shared<NodeEvents::NodeDataFileBecamePresent>(node->getIDPtr()));
    ASSERT_TRUE(pumpMainLoopUntil([&] { return responder.dialogs().size() == 1; }));
    const Dialogs::ShowDialogEventPtr asked = responder.dialogs()[0];
    EXPECT_EQ(asked->getCaption(), LocalisedString::editableDocument_node_updated_title());
    EXPECT_EQ(asked->getText(), LocalisedString::editableDocument_node_changed("Offer.txt"));
    EXPECT_EQ(asked->getButtons(), Dialogs::DialogButtons::YesNo);
    EXPECT_EQ(asked->getStyle(), Dialogs::DialogStyle::Question);
    // Waits for the handler to finish. Checked any sooner, the old content could simply mean that
    // the refresh had not run yet.
    ASSERT_TRUE(drainNamedQueues());
    EXPECT_EQ(readFile(copyOf(node)), "old");
    EXPECT_EQ(document->getAncestorHash(), editingSha1("old"));

    // Yes: rewritten in place, the new hash recorded.
    raise(boost::make_shared<NodeEvents::NodeDataFileBecamePresent>(node->getIDPtr()));
    // The earlier no left the hash at "old", so the same event asks again and gets the second
    // prepared answer, yes.
    ASSERT_TRUE(pumpMainLoopUntil([&] { return document->getAncestorHash() == editingSha1("new"); }));
    EXPECT_EQ(readFile(copyOf(node)), "new");

    // The data now matches the copy: nothing to ask.
    raise(boost::make_shared<NodeEvents::NodeDataFileBecamePresent>(node->getIDPtr()));
    ASSERT_TRUE(drainNamedQueues());
    // Still two dialogs after three events: the third finds the stored data equal to the copy and
    // returns without a question.
    EXPECT_EQ(responder.dialogs().size(), 2u);
}

TEST_F(EditingDialogTest, QuestionsComeOneAtATimeAndRepeatsAreDropped)
{
    const NodePtr first = fileNode(91, "One.txt", std::string("1"));
    const NodePtr second = fileNode(92, "Two.txt", std::string("2"));
    makeManager();
    ASSERT_TRUE(manager->checkoutDocument(first, false, ""));
    ASSERT_TRUE(manager->checkoutDocument(second, false, ""));
    DialogTestResponder responder; // answers nothing until told
    setData(first, std::string("1b"));
    setData(second, std::string("2b"));
    raise(boost::make_shared<NodeEvents::NodeDataFileBecamePresent>(first->getIDPtr()));
    ASSERT_TRUE(pumpMainLoopUntil([&] { return responder.dialogs().size() == 1; }));
    // This repeat arrives while the question about the same document is open and is dropped; the
    // event after it concerns another document and is kept until the answer.
    raise(boost::make_shared<NodeEvents::NodeDataFileBecamePresent>(first->getIDPtr()));
    raise(boost::make_shared<NodeEvents::NodeDataFileBecamePresent>(second->getIDPtr()));
    // The other document waits for the open question.
    EXPECT_FALSE(pumpMainLoopUntil([&] { return responder.dialogs().size() > 1; }, std::chrono::milliseconds(300)));
    responder.dialogs()[0]->setResult(Dialogs::DialogResult::No);
    ASSERT_TRUE(pumpMainLoopUntil([&] { return responder.dialogs().size() == 2; }));
    EXPECT_EQ(responder.dialogs()[1]->getText(), LocalisedString::editableDocument_node_changed("Two.txt"));
    responder.dialogs()[1]->setResult(Dialogs::DialogResult::No);
    ASSERT_TRUE(drainNamedQueues());
    // Three events and two dialogs. Had the repeat been queued, a third question would have
    // followed the answers.
    EXPECT_EQ(responder.dialogs().size(), 2u);
}

TEST_F(EditingDialogTest, NoticesDeliveredOnTheUIThreadAskFromTheWorkerPool)
{
    // Asked on the UI thread, the first question's loop would run the
    // second handler there, which would wait for the first answer for ever.
    const NodePtr first = fileNode(95, "Ui one.txt", std::string("1"));
    const NodePtr second = fileNode(96, "Ui two.txt", std::string("2"));
    makeManager();
    ASSERT_TRUE(manager->checkoutDocument(first, false, ""));
    ASSERT_TRUE(manager->checkoutDocument(second, false, ""));
    DialogTestResponder responder({Dialogs::DialogResult::No, Dialogs::DialogResult::No});
    setData(first, std::string("1b"));
    setData(second, std::string("2b"));
    // Both notices are raised on the UI thread before the loop is pumped, so the second is already
    // pending when the first question opens, which is the order that could block.
    EventBus::sharedInstance().raise(boost::make_shared<NodeEvents::NodeDataFileBecamePresent>(first->getIDPtr()),
                                     DispatchType::UIThread);
    EventBus::sharedInstance().raise(boost::make_shared<NodeEvents::NodeDataFileBecamePresent>(second->getIDPtr()),
                                     DispatchType::UIThread);
    ASSERT_TRUE(pumpMainLoopUntil([&] { return responder.dialogs().size() == 2; }));
    ASSERT_TRUE(drainNamedQueues());
    // Both answers were no, so the copies keep their content; reading them after the drain shows
    // that both handlers ran to their end.
    EXPECT_EQ(readFile(copyOf(first)), "1");
    EXPECT_EQ(readFile(copyOf(second)), "2");
}

TEST_F(EditingDialogTest, AFailedRefreshAsksToTryAgain)
{
    const NodePtr node = fileNode(93, "Retry.txt", std::string("old"));
    makeManager();
    const auto document = boost::dynamic_pointer_cast<EditableDocumentImpl>(manager->checkoutDocument(node, false, ""));
    ASSERT_TRUE(document);
    // Recorded as new, but the file is not on the device yet.
    setData(node, std::string("new"));
    // The recorded data says "new" while the file behind it is missing, so the refresh fails after
    // the user has agreed to it.
    fs::remove(scratch / "data" / node->getID().toString());
    DialogTestResponder responder;
    raise(boost::make_shared<NodeEvents::NodeDataFileBecamePresent>(node->getIDPtr()));
    ASSERT_TRUE(pumpMainLoopUntil([&] { return responder.dialogs().size() == 1; }));
    responder.dialogs()[0]->setResult(Dialogs::DialogResult::Yes);
    ASSERT_TRUE(pumpMainLoopUntil([&] { return responder.dialogs().size() == 2; }));
    EXPECT_EQ(responder.dialogs()[1]->getText(), LocalisedString::editableDocument_node_updated_tryagain("Retry.txt"));
    // The data arrives; yes tries again and succeeds.
    writeFile(scratch / "data" / node->getID().toString(), "new");
    // The file has to be back before this answer, because yes starts the next attempt at once.
    responder.dialogs()[1]->setResult(Dialogs::DialogResult::Yes);
    ASSERT_TRUE(pumpMainLoopUntil([&] { return document->getAncestorHash() == editingSha1("new"); }));
    EXPECT_EQ(readFile(copyOf(node)), "new");

    // A failure answered no leaves the copy.
    setData(node, std::string("newer"));
    fs::remove(scratch / "data" / node->getID().toString());
    raise(boost::make_shared<NodeEvents::NodeDataFileBecamePresent>(node->getIDPtr()));
    // The responder keeps counting, so the second round uses dialogs 2 and 3: the offer and the
    // question after the failure.
    ASSERT_TRUE(pumpMainLoopUntil([&] { return responder.dialogs().size() == 3; }));
    responder.dialogs()[2]->setResult(Dialogs::DialogResult::Yes);
    ASSERT_TRUE(pumpMainLoopUntil([&] { return responder.dialogs().size() == 4; }));
    responder.dialogs()[3]->setResult(Dialogs::DialogResult::No);
    ASSERT_TRUE(drainNamedQueues());
    EXPECT_EQ(responder.dialogs().size(), 4u);
    // Declining leaves the hash of the last refresh that worked. A hash of "newer" would claim
    // content that the copy never received.
    EXPECT_EQ(document->getAncestorHash(), editingSha1("new"));
}

TEST_F(EditingDialogTest, ADeletedNodeTakesItsCopyAndThenTellsTheUser)
{
    const NodePtr node = fileNode(94, "Lost.txt", std::string("l"));
    makeManager();
    ASSERT_TRUE(manager->checkoutDocument(node, false, ""));
    // The title as last stored; the node itself is gone.
    node->setTitle("Lost report");
    // Lets the document learn the new title while the node can still be looked up. After the
    // deletion there is no node to ask, yet the notice has to name it "Lost report" and not
    // "Lost.txt".
    raise(boost::make_shared<NodeEvents::NodePropertiesUpdated>(node->getIDPtr()));
    ASSERT_TRUE(drainNamedQueues());
    // Removed from the table and the cache before the event, so the handler cannot fall back on a
    // node that is still in memory.
    table.forget(node->getID());
    NodeFactory::sharedInstance().getNodeCache().decache(node->getIDPtr());
    DialogTestResponder responder({Dialogs::DialogResult::OK});
    bool copyGoneFirst = false;
    raise(boost::make_shared<NodeEvents::NodeDeleted>(node->getIDPtr()));
    ASSERT_TRUE(pumpMainLoopUntil([&] {
        if (responder.dialogs().empty()) {
            return false;
        }
        // Sampled in the first round that sees a dialog, because a check after the loop could not
        // tell whether the copy went before or after the user was told.
        copyGoneFirst = !fs::exists(copyOf(node));
        return true;
    }));
    EXPECT_TRUE(copyGoneFirst);
    EXPECT_EQ(responder.dialogs()[0]->getText(), LocalisedString::editableDocument_node_lost_access("Lost report"));
    EXPECT_EQ(responder.dialogs()[0]->getCaption(), LocalisedString::editableDocument_node_deleted_title());
    EXPECT_EQ(responder.dialogs()[0]->getButtons(), Dialogs::DialogButtons::OK);
    EXPECT_TRUE(editingIndexEntries(*this).empty());
}

} // namespace
