// The forms source end to end, on the fixture of FormsSourceLoopbackTest.h.

#include "Keldar/Data/Node.h"
#include "Keldar/Data/NodeFactory.h"
#include "Keldar/Data/NodeSource/FormsSourceImpl.h"
#include "Keldar/Data/NodeSource/NodeIndex.h"
#include "Keldar/Data/NodeSource/SyncLibrariesImpl.h"
#include "Keldar/Data/SyncEvents.h"
#include "Keldar/Data/UploadQueueItem.h"
#include "Keldar/Workflow/NodeEvents.h"
#include "Keldar/Data/tests/SyncControllerRecorder.h"
#include "Keldar/Generated/ServerModel/LibraryDTO.h"
#include "Keldar/Generated/ServerModel/LibraryFormsConfiguration.h"
#include "Keldar/Generated/ServerModel/NodeDTO.h"
#include "Keldar/Data/LocalStorage.h"
#include "Keldar/JSON/JsonWrapper.h"
#include "Keldar/Security/InputStream.h"
#include "Keldar/Security/TemporaryNonsecureFile.h"
#include "Keldar/ServerConfig.h"
#include "Keldar/Data/NodeSource/FormMetadata.h"
#include "Ostrum/UUID.h"
#include "OSX/VelmorDocsOSX/PlatformOSX/Network/tests/FormsSourceLoopbackTest.h"
#include "Ostrum/Debug/Channel.h"
#include "Ostrum/Debug/ChannelContainer.h"
#include "Ostrum/EventBus.h"
#include "Ostrum/Task/WorkQueue.h"
#include "TestSupport/Core/CoreLogCapture.h"
#include "TestSupport/Loopback/FileDownloadModel.h"
#include "TestSupport/Loopback/SyncLibrariesModel.h"
#include "Ostrum/NotFoundException.h"
#include "TestSupport/TestSupport.h"

#include <boost/filesystem/operations.hpp>
#include <lucene++/LuceneHeaders.h>
#include <nlohmann/json.hpp>

#include <atomic>
#include <future>
#include <optional>
#include <set>
#include <ctime>
#include <fcntl.h>
#include <sys/stat.h>
#include <thread>

using namespace std::chrono_literals;
using namespace VelmorTest;
namespace fs = boost::filesystem;

namespace {

// A null pointer becomes the text "null", so an expectation can name a missing identity in the
// same table column as a real one, such as "ChannelNode-15".
std::string formsIdText(const NodeIDPtr& id)
{
    return id ? id->toString() : "null";
}

// A null list and an empty list both give an empty vector here. A test that must tell the two
// apart therefore checks the list pointer itself first.
std::vector<std::string> formsIdTexts(const NodeIDListPtr& ids)
{
    std::vector<std::string> texts;
    if (ids) {
        for (const NodeIDPtr& id : *ids) {
            texts.push_back(formsIdText(id));
        }
    }
    return texts;
}

// Sets the entry's modification time to that many seconds ago.
void makeOlder(const fs::path& path, std::time_t seconds)
{
    // The same moment is set as access and as modification time, since utimensat takes both in one
    // array. AT_SYMLINK_NOFOLLOW makes a symbolic link's own times change, not those of its
    // target. A failed ASSERT leaves just this helper, which is why callers wrap it in
    // ASSERT_NO_FATAL_FAILURE.
    const timespec when{std::time(nullptr) - seconds, 0};
    const timespec times[2] = {when, when};
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW), 0) << path;
}

// The mask drops the file type bits and keeps the nine permission bits, so a private folder gives
// 0700. The structure starts zeroed and the result of stat is not checked: a missing entry gives
// 0, which matches none of the expected modes.
unsigned formsModeOf(const fs::path& path)
{
    struct stat status {};
    ::stat(path.c_str(), &status);
    return status.st_mode & 0777;
}

// With DispatchType::Now the callers read the log or the index straight after this returns, so
// they rely on the handlers having run by then. With DispatchType::WorkerThread the queues must be
// drained before anything is checked.
void raiseIndexRebuildComplete(DispatchType type)
{
    EventBus::sharedInstance().raise(boost::make_shared<SyncEvents::IndexRebuildComplete>(), type);
}

} // namespace

// Opens the store, checks the folders it made, puts a file of its own into three of them and opens
// the store again. The second opening runs over folders that already exist and must leave drafts,
// index backups and recent archive files as they were.
TEST_F(FormsSourceLoopbackTest, TheStoreMakesTheSourceWithPrivateFoldersAndLeavesTheirContent)
{
    ASSERT_NO_FATAL_FAILURE(start());
    const fs::path forms = storeFolder / "forms";
    EXPECT_EQ(source->getFormsFolder(), forms);
    for (const fs::path& folder : {forms, forms / "data", forms / "index", forms / "archive"}) {
        ASSERT_TRUE(fs::is_directory(folder)) << folder;
        EXPECT_EQ(formsModeOf(folder), 0700u) << folder;
    }
    // The file name is the bare instance number, sign included, so instance -12 has its data in
    // "data/-12". The library argument is empty here and the path is still complete.
    EXPECT_EQ(source->getPathForInstanceData({}, NodeID::makeFormInstanceNodeID(-12)), forms / "data" / "-12");

    writeFile(forms / "data" / "-12", "draft data");
    writeFile(forms / "index" / "FormInstance--12", "backup");
    writeFile(forms / "archive" / "-11", "archived yesterday");
    // A weak pointer lets the test watch the first source without keeping it alive. Once the store
    // is reopened it must have expired, which shows that the files below were read past a new
    // source and not one that lived on.
    const boost::weak_ptr<FormsSource> first = source;
    ASSERT_NO_FATAL_FAILURE(reopenStore());
    EXPECT_TRUE(first.expired());
    EXPECT_EQ(readFile(forms / "data" / "-12"), "draft data");
    EXPECT_EQ(readFile(forms / "index" / "FormInstance--12"), "backup");
    EXPECT_TRUE(fs::exists(forms / "archive" / "-11"));
}

// Fills the archive with entries on both sides of the age limit, then reopens the store, because
// the sweep runs when the store makes its source. One entry cannot be deleted, and the others must
// go all the same.
TEST_F(FormsSourceLoopbackTest, TheArchiveSweepDeletesWhatIsOlderThan28DaysAndGoesOnPastFailures)
{
    ASSERT_NO_FATAL_FAILURE(start());
    const fs::path archive = source->getArchiveFolder();
    writeFile(archive / "young", "kept");
    writeFile(archive / "old", "goes");
    writeFile(archive / "ancient", "goes too");
    // A folder with something in it cannot be removed by a plain, non-recursive delete, so this
    // entry makes the sweep meet a failure without any change of permissions.
    fs::create_directory(archive / "stuck");
    writeFile(archive / "stuck" / "inside", "keeps its folder");
    // 28 days are 28 * 86,400 = 2,419,200 seconds. "young" lies 100 seconds below that limit and
    // "old" 100 seconds above it, which leaves room for the time the test itself takes.
    ASSERT_NO_FATAL_FAILURE(makeOlder(archive / "young", 2419100));
    ASSERT_NO_FATAL_FAILURE(makeOlder(archive / "old", 2419300));
    ASSERT_NO_FATAL_FAILURE(makeOlder(archive / "ancient", 3000000));
    // The folder's age has to be set after "inside" was written, because creating an entry in a
    // folder renews the folder's modification time.
    ASSERT_NO_FATAL_FAILURE(makeOlder(archive / "stuck", 2419300));

    // The threshold is raised beforehand so that the last check means something: when the source
    // is made again, the channel must be back at TRACE.
    Zyr::ChannelContainer::GetChannel("FormsSource")->SetThreshold(Zyr::Channel::WARN);
    CoreLogCapture log;
    ASSERT_NO_FATAL_FAILURE(reopenStore());

    EXPECT_TRUE(fs::exists(archive / "young"));
    EXPECT_FALSE(fs::exists(archive / "old"));
    EXPECT_FALSE(fs::exists(archive / "ancient"));
    EXPECT_TRUE(fs::exists(archive / "stuck" / "inside"));
    const auto removed = log.matching("Removing backup from Archive folder as its older than 28 days. ");
    // Three lines for two deletions: the notice is logged before the attempt, so "stuck" has one
    // as well as "old" and "ancient".
    ASSERT_EQ(removed.size(), 3u);
    for (const auto& line : removed) {
        EXPECT_EQ(line.channel, "FormsSource");
        EXPECT_EQ(line.level, "WARN");
    }
    EXPECT_EQ(log.matching("older than 28 days. " + (archive / "old").string()).size(), 1u);
    const auto failed = log.matching("Unable to delete archive: " + (archive / "stuck").string() + " file because of error: ");
    ASSERT_EQ(failed.size(), 1u);
    EXPECT_EQ(failed[0].channel, "FormSource");
    EXPECT_EQ(Zyr::ChannelContainer::GetChannel("FormsSource")->GetThreshold(), Zyr::Channel::TRACE);
}

// First shows that a live source answers the event, then releases the source while another thread
// keeps raising it, and at last shows that one more event causes no further scan.
TEST_F(FormsSourceLoopbackTest, AReleasedSourceHearsNoIndexRebuildAndAHandlerMayRunDuringTheRelease)
{
    ASSERT_NO_FATAL_FAILURE(start());
    CoreLogCapture log;
    raiseIndexRebuildComplete(DispatchType::Now);
    EXPECT_EQ(log.matching("Scanning Form Index folder: ").size(), 1u);

    // Deliveries on the worker pool race the store's release of the source.
    std::atomic<bool> stop{false};
    // The thread raises events without pause until told to stop. It captures the flag by
    // reference, so it must be joined before the flag goes out of scope.
    std::thread raiser([&stop] {
        while (!stop.load()) {
            raiseIndexRebuildComplete(DispatchType::WorkerThread);
            std::this_thread::yield();
        }
    });
    // The test has to give up its own reference before closeStore, or the source would outlive the
    // store and the release under test would not take place there.
    const boost::weak_ptr<FormsSource> released = source;
    source.reset();
    closeStore();
    // The flag is set after closeStore has returned, so events are raised through the whole
    // release. Joining comes before draining: otherwise new deliveries could be queued behind the
    // drain.
    stop = true;
    raiser.join();
    ASSERT_TRUE(drainNamedQueues(30s));
    EXPECT_TRUE(released.expired());

    // The count is taken after the drain, because deliveries during the race may have added any
    // number of scans. From here on it must stand still.
    const std::size_t scanned = log.matching("Scanning Form Index folder: ").size();
    raiseIndexRebuildComplete(DispatchType::Now);
    EXPECT_EQ(log.matching("Scanning Form Index folder: ").size(), scanned);
}

// Serves libraries that differ in their submit, sync and folder settings, then checks which folder
// an instance in a given state would be uploaded to. The last argument of serveFormLibrary is the
// forms configuration, the middle one the library's own record.
TEST_F(FormsSourceLoopbackTest, UploadFoldersFollowTheSettings)
{
    ASSERT_NO_FATAL_FAILURE(start());
    serveFormLibrary(1, {}, {{"syncDrafts", true}, {"formDraftFolderId", 15}, {"formSubmissionFolderId", 88}});
    serveFormLibrary(2, {}, {{"syncDrafts", true}, {"formDraftFolderId", -1}, {"formSubmissionFolderId", -1}});
    serveFormLibrary(3, {},
                     {{"allowServerSubmit", false}, {"syncDrafts", true}, {"formDraftFolderId", 15},
                      {"formSubmissionFolderId", 88}});
    // Minus one means no folder, while 0 is a folder id like others. A draft in this library has
    // no draft folder and is sent to the submission folder instead, so "Draft" is expected to give
    // "ChannelNode-0".
    serveFormLibrary(4, {}, {{"syncDrafts", true}, {"formDraftFolderId", -1}, {"formSubmissionFolderId", 0}});
    // With draft syncing off, the draft folder 15 is ignored and a new instance has no
    // destination. Submitted instances still go to folder 88, since syncDrafts does not concern
    // them.
    serveFormLibrary(5, {}, {{"syncDrafts", false}, {"formDraftFolderId", 15}, {"formSubmissionFolderId", 88}});
    ASSERT_NO_FATAL_FAILURE(fetchLibraries());

    // The states are written in mixed case on purpose: "NEW", "Draft" and "draft" must be treated
    // alike. Library 3 gives "null" throughout, because a library without server submit takes no
    // uploads even where folders are set.
    const struct {
        std::int64_t library;
        const char* state;
        const char* expected;
    } cases[] = {
        {1, "NEW", "ChannelNode-15"},   {1, "Draft", "ChannelNode-15"}, {1, "Submitted", "ChannelNode-88"},
        {2, "draft", "null"},           {2, "submitted", "null"},       {3, "new", "null"},
        {3, "draft", "null"},           {3, "submitted", "null"},       {4, "Draft", "ChannelNode-0"},
        {5, "new", "null"},             {5, "submitted", "ChannelNode-88"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(formsIdText(source->getFormUploadFolderNodeIdPtr(library(c.library), c.state)), c.expected)
            << c.library << " " << c.state;
    }
    EXPECT_EQ(formsIdText(source->getFormDraftFolderNodeIdPtr(library(1))), "ChannelNode-15");
    EXPECT_EQ(formsIdText(source->getFormSubmissionFolderNodeIdPtr(library(1))), "ChannelNode-88");
}

// Walks through the three places a setting can come from, using one library per case, and ends
// with a source whose store is closed, where the stored settings can no longer be reached.
TEST_F(FormsSourceLoopbackTest, SettingsComeFromTheConfigurationElseFromTheRecordElseTheirDefaults)
{
    ASSERT_NO_FATAL_FAILURE(start());
    // The configuration wins, and the record's key is then not consulted.
    serveFormLibrary(1, {{"syncDrafts", true}, {"allowSearch", true}}, {{"syncDrafts", false}});
    serveFormLibrary(2, {{"useDraftsFolder", false}, {"formSchemaNodeId", 7}, {"formSchemaNodePath", "/Schemas/a.xsd"}});
    serveFormLibrary(3, {{"formSchemaNodeId", 0}});
    serveFormLibrary(4, {});
    ASSERT_NO_FATAL_FAILURE(fetchLibraries());

    EXPECT_FALSE(source->shouldSyncDrafts(library(1)));
    // The record of library 1 says true, but its configuration does not mention the key. Having a
    // configuration at all shuts the record out, so the answer is the default, false.
    EXPECT_FALSE(source->allowSearch(library(1)));
    // A configuration without "allowServerSubmit" allows submitting but
    // shows no Submitted submenu.
    EXPECT_TRUE(source->allowsServerSubmit(library(1)));
    EXPECT_FALSE(source->usesSubmittedFolder(library(1)));
    ASSERT_TRUE(source->getFormsConfiguration(library(1)));

    EXPECT_FALSE(source->usesDraftsFolder(library(2)));
    EXPECT_TRUE(source->usesSubmittedFolder(library(2)));
    const auto record = [this](std::int64_t id) { return store->getSyncLibraries()->getLibraryDTO(id); };
    ASSERT_TRUE(record(2) && record(3));
    EXPECT_EQ(formsIdText(source->getFormSchemaNodeIdPtr(record(2))), "ChannelNode-7");
    EXPECT_TRUE(source->hasFormSchemaNodePath(record(2)));
    EXPECT_EQ(source->getFormSchemaNodePath(record(2)), "/Schemas/a.xsd");
    // An id of 0 counts as given, yet it names no node, so the identity below is null. This
    // differs from the upload folders, where 0 gives "ChannelNode-0".
    EXPECT_TRUE(source->hasFormSchemaNodeId(record(3)));
    EXPECT_EQ(formsIdText(source->getFormSchemaNodeIdPtr(record(3))), "null");

    // Nothing given: the defaults.
    const auto expectDefaults = [this](std::int64_t id) {
        EXPECT_TRUE(source->usesDraftsFolder(library(id))) << id;
        EXPECT_FALSE(source->shouldSyncDrafts(library(id))) << id;
        EXPECT_TRUE(source->usesSubmittedFolder(library(id))) << id;
        EXPECT_TRUE(source->allowsServerSubmit(library(id))) << id;
        EXPECT_TRUE(source->alwaysStartBlank(library(id))) << id;
        EXPECT_FALSE(source->allowSearch(library(id))) << id;
        EXPECT_EQ(source->getFormSubmissionFolderId(library(id)), -1) << id;
        EXPECT_EQ(source->getFormDraftFolderId(library(id)), -1) << id;
        EXPECT_FALSE(source->getFormUploadFolderNodeIdPtr(library(id), "submitted")) << id;
        EXPECT_FALSE(source->getFormsConfiguration(library(id))) << id;
    };
    // Library 4 is known but carries no settings, and library 99 was never served. Both must
    // answer alike, so callers need not check first whether a library is known.
    expectDefaults(4);
    expectDefaults(99);
    EXPECT_FALSE(source->hasFormSchemaNodeId(record(4)));

    // After logout the source, still held, answers every default.
    const boost::shared_ptr<CountingFormsSource> held = source;
    closeStore();
    // Libraries 1 and 2 had values that differ from the defaults while the store was open, so a
    // leftover copy of their settings would show up here.
    for (std::int64_t id : {1, 2}) {
        expectDefaults(id);
    }
}

// Lists the submenus of two libraries, reads the nodes that the listing puts in the cache, and
// lists the first library again to show that the cached result is used. The ids come from a
// running number, so the order of the listings decides the expected values.
TEST_F(FormsSourceLoopbackTest, SubmenusFollowTheSettingsAndAreBuiltOncePerLibrary)
{
    ASSERT_NO_FATAL_FAILURE(start());
    serveFormLibrary(1, {}, {{"useDraftsFolder", true}, {"allowServerSubmit", false}, {"allowSearch", true}});
    serveFormLibrary(2, {});
    ASSERT_NO_FATAL_FAILURE(fetchLibraries());

    const NodeIDListPtr first = source->listChildrenFor(*library(1));
    // The gap at 2 is the Submitted submenu: it takes its number although server submit is off and
    // it is not listed. The next library therefore starts at 5.
    EXPECT_EQ(formsIdTexts(first),
              (std::vector<std::string>{"FormSubmenu-0", "FormSubmenu-1", "FormSubmenu-3", "FormSubmenu-4"}));
    const std::vector<std::pair<std::int64_t, std::string>> titles{{0, "New"}, {1, "Drafts"}, {3, "Tasks"}, {4, "Search"}};
    for (const auto& [value, title] : titles) {
        const NodePtr node = source->getNode(*submenu(value));
        ASSERT_TRUE(node) << value;
        EXPECT_EQ(node->getTitle(), title);
        EXPECT_EQ(node->getChannelParent(), 1);
    }
    EXPECT_EQ(source->getNode(*submenu(1))->getState(), "draft");
    EXPECT_FALSE(source->getNode(*submenu(1))->getUploadDestination()) << "the library accepts no uploads";
    EXPECT_FALSE(source->getNode(*submenu(2))) << "the unlisted Submitted is not cached";

    // Without settings, New, Drafts, Submitted and Tasks are listed as 5 to 8. Search is absent
    // because it is off by default, which makes 8 the Tasks submenu.
    EXPECT_EQ(formsIdTexts(source->listChildrenFor(*library(2))),
              (std::vector<std::string>{"FormSubmenu-5", "FormSubmenu-6", "FormSubmenu-7", "FormSubmenu-8"}));
    EXPECT_EQ(source->getNode(*submenu(8))->getState(), "tasks");

    // The source of the fixture counts its reads of settings. If the count stays the same over the
    // second listing, the submenus came from the cache and were not built again.
    const int reads = source->settingReads.load();
    const NodeIDListPtr again = source->listChildrenFor(*library(1));
    ASSERT_TRUE(first && again);
    EXPECT_NE(first, again);
    // Comparing the lists themselves goes by identity value, while the lines around it compare
    // pointers: the contents are equal, but the list and its first element are different objects.
    EXPECT_EQ(*first, *again);
    EXPECT_NE((*first)[0], (*again)[0]) << "callers never share the cached identities";
    EXPECT_EQ(source->settingReads.load(), reads);

    EXPECT_FALSE(source->getNode(*submenu(99)));
    // An unknown submenu gives a null list, not an empty one, so callers must test the pointer
    // before using it.
    EXPECT_FALSE(source->listChildrenFor(*submenu(99)));

    // The store gone: nothing is built or stored, and the values drawn are
    // not handed out again.
    const boost::shared_ptr<CountingFormsSource> held = source;
    closeStore();
    // The exception is caught by hand, not with EXPECT_THROW, because its message is compared too.
    try {
        held->listChildrenFor(*library(3));
        ADD_FAILURE() << "listed without a data store";
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), "Unexpectedly null datastore when finding form library");
    }
    // A second call must fail in the same way. Had the first one left a half-built entry in the
    // cache, this call would return it.
    EXPECT_THROW(held->listChildrenFor(*library(3)), std::runtime_error);
}

// Writes backup files straight into the index folder without indexing their nodes, so a node found
// afterwards can only have come from its backup. Two files are good and one is broken, and the
// broken one must not stop the rebuild.
TEST_F(FormsSourceLoopbackTest, TheIndexRebuildRestoresTheDevicesFormInstancesFromTheirBackups)
{
    ASSERT_NO_FATAL_FAILURE(start());
    const fs::path index = source->getIndexFolder();
    for (const auto& [value, title] : std::vector<std::pair<std::int64_t, std::string>>{
             {-640, "Walkthrough A"}, {-641, "Walkthrough B"}}) {
        const NodePtr node = boost::make_shared<Node>(*NodeID::makeFormInstanceNodeID(value), title);
        node->setNodeType(Node::NODE_TYPE_FILE);
        node->writeNodeJson()->save(index / ("FormInstance-" + std::to_string(value)),
                                    Zyr::Crypto::KeyType::BinaryData);
    }
    // This file is neither encrypted nor complete JSON, so reading it as a backup fails. Its name
    // is a proper identity, which leaves the content as the cause.
    writeFile(index / "FormInstance--650", "{\"name\": \"cut off");
    EXPECT_EQ(readFile(index / "FormInstance--640").find("Walkthrough"), std::string::npos) << "encrypted at rest";

    const boost::shared_ptr<NodeIndex> nodeIndex = store->getNodeIndex();
    // Looks up three instances in the index itself and writes "none" for a missing one, so that
    // one comparison covers both the restored nodes and the one that must stay absent.
    const auto restoredTitles = [&] {
        std::vector<std::string> titles;
        for (std::int64_t value : {-640, -641, -650}) {
            const NodePtr node = nodeIndex->getNodeFromIndex(*NodeID::makeFormInstanceNodeID(value));
            titles.push_back(node ? node->getTitle() : "none");
        }
        return titles;
    };
    const std::vector<std::string> expected{"Walkthrough A", "Walkthrough B", "none"};
    {
        // The capture ends with this block, so the counts below belong to the first run and the
        // second run starts with a log of its own.
        CoreLogCapture log;
        raiseIndexRebuildComplete(DispatchType::Now);
        EXPECT_EQ(restoredTitles(), expected);
        EXPECT_EQ(log.matching("Scanning Form Index folder: " + index.string()).size(), 1u);
        // The line is logged before a file is parsed, so the broken backup is counted too: three
        // files, of which one fails.
        EXPECT_EQ(log.matching("Processing node metadata file: ").size(), 3u);
        const auto failed = log.matching("boost::exception while attempting to parse backup node JSON metadata file: ");
        ASSERT_EQ(failed.size(), 1u);
        EXPECT_NE(failed[0].message.find((index / "FormInstance--650").string()), std::string::npos);
        EXPECT_EQ(log.matching("Rebuild form index finished.").size(), 1u);
    }

    // A second run gives the same index; a name that is no identity fails on
    // its own.
    const NodePtr info = boost::make_shared<Node>(*NodeID::makeFormInstanceNodeID(-7), "Info");
    // The content is a sound node record, saved in the same way as the good backups. Only the file
    // name "Info" cannot be read as an identity, so the failure must come from the name.
    info->writeNodeJson()->save(index / "Info", Zyr::Crypto::KeyType::BinaryData);
    CoreLogCapture log;
    raiseIndexRebuildComplete(DispatchType::Now);
    EXPECT_EQ(restoredTitles(), expected);
    const auto failed = log.matching("boost::exception while attempting to parse backup node JSON metadata file: ");
    // The broken "FormInstance--650" fails again and "Info" joins it. The two good backups are
    // processed a second time without an error.
    ASSERT_EQ(failed.size(), 2u);
    EXPECT_EQ(log.matching("metadata file: " + (index / "Info").string() + ", ").size(), 1u);
    std::vector<std::string> left;
    for (fs::directory_iterator entry(index), end; entry != end; ++entry) {
        left.push_back(entry->path().filename().string());
    }
    // A directory iterator gives its entries in no particular order, so the names are sorted
    // before the comparison. Files that failed are expected to stay in the folder, as are the
    // restored ones.
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left, (std::vector<std::string>{"FormInstance--640", "FormInstance--641", "FormInstance--650", "Info"}));
}

TEST_F(FormsSourceLoopbackTest, TheStateQueryIsATermQueryOnTheMetadataState)
{
    ASSERT_NO_FATAL_FAILURE(start());
    // A term query compares its text with the indexed term as it stands, with no analysis in
    // between. Field and text must therefore be spelled just as expected below, and Lucene++ holds
    // both as wide strings.
    const boost::shared_ptr<Lucene::TermQuery> query = source->queryByState("submitted");
    ASSERT_TRUE(query);
    EXPECT_EQ(query->getTerm()->field(), L"metadata.state");
    EXPECT_EQ(query->getTerm()->text(), L"submitted");
}

namespace {

// For listings whose order is not part of the expectation. A set also hides duplicates, so tests
// that care about order or repeats compare formsIdTexts instead.
std::set<std::string> formsIdSet(const NodeIDListPtr& ids)
{
    const std::vector<std::string> texts = formsIdTexts(ids);
    return {texts.begin(), texts.end()};
}

// The libraries whose children were announced as invalid while it lives.
class FormsInvalidations {
public:
    // The slot uses the mutex and the list, so both must exist before the connection is made.
    // Members are built in the order of their declaration, which is why connection_ stands last.
    FormsInvalidations()
        : connection_(Node::nodeInvalidatedChildren.connect([this](const NodeIDPtr& id) {
              const std::lock_guard<std::mutex> lock(mutex_);
              ids_.push_back(formsIdText(id));
          }))
    {
    }
    // Returns a copy made under the lock, so the caller can compare it while further announcements
    // arrive on other threads.
    std::vector<std::string> ids() const
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        return ids_;
    }

private:
    mutable std::mutex mutex_;
    std::vector<std::string> ids_;
    // Declared last, this member is destroyed first: the slot is disconnected before the list and
    // the mutex it uses are gone. Moving it up would break that.
    boost::signals2::scoped_connection connection_;
};

} // namespace

// Indexes a set of instances that each differ in one respect, then compares two ways of listing
// them: the Drafts submenu, which also looks at the folder, and the listing by state, which does
// not.
TEST_F(FormsSourceLoopbackTest, LibraryListingsSelectByStateFolderAndLogin)
{
    ASSERT_NO_FATAL_FAILURE(start());
    serveFormLibrary(7, {}, {{"syncDrafts", true}, {"formDraftFolderId", 310}});
    ASSERT_NO_FATAL_FAILURE(fetchLibraries());
    indexInstance(501, {{"formLibraryId", "7"}, {"state", "draft"}}, 5, 310);
    indexInstance(502, {{"formLibraryId", "7"}, {"state", "Draft"}}, 0);
    // A synchronised draft filed in folder 311, not in the draft folder 310. The Drafts submenu
    // leaves it out, but the plain listing for "DRAFT" below includes it.
    indexInstance(503, {{"formLibraryId", "7"}, {"state", "draft"}}, 5, 311);
    // An instance without a state is listed as submitted. The same holds for 507 and 508, which
    // therefore appear both there and among the tasks.
    indexInstance(504, {{"formLibraryId", "7"}});
    indexInstance(505, {{"formLibraryId", "7"}, {"state", "submitted"}});
    indexInstance(506, {{"formLibraryId", "7"}, {"state", "new"}});
    indexInstance(507, {{"formLibraryId", "7"}, {"requiresAction", "true"}, {"assignee", "Field.Clerk"}});
    indexInstance(508, {{"formLibraryId", "7"}, {"requiresAction", "true"}, {"assignee", "someone"}});
    // State and folder would fit, but the library is 8, so no listing for library 7 may contain
    // it.
    indexInstance(601, {{"formLibraryId", "8"}, {"state", "draft"}}, 0, 310);

    // The Drafts submenu: filed in the draft folder or never synchronised.
    const NodeIDListPtr submenus = source->listChildrenFor(*library(7));
    ASSERT_TRUE(submenus && submenus->size() > 1);
    const NodeIDPtr drafts = (*submenus)[1];
    ASSERT_EQ(source->getNode(*drafts)->getState(), "draft");
    EXPECT_EQ(formsIdSet(source->listChildrenFor(*drafts)),
              (std::set<std::string>{"FormInstance-501", "FormInstance-502"}));

    setLoginName("Field.Clerk");
    // The login matters for tasks: "Field.Clerk" sees 507, which is assigned to that name, while
    // an empty login applies no filter and also gives 508. For "submitted" the assignee plays no
    // part, so both are listed with a login set.
    const struct {
        const char* state;
        const char* login;
        std::set<std::string> expected;
    } cases[] = {
        {"submitted", "Field.Clerk", {"FormInstance-504", "FormInstance-505", "FormInstance-507", "FormInstance-508"}},
        {"tasks", "Field.Clerk", {"FormInstance-507"}},
        {"tasks", "", {"FormInstance-507", "FormInstance-508"}},
        {"new", "", {"FormInstance-506"}},
        {"DRAFT", "", {"FormInstance-501", "FormInstance-502", "FormInstance-503"}},
    };
    for (const auto& c : cases) {
        setLoginName(c.login);
        EXPECT_EQ(formsIdSet(source->listFormsInLibraryMatching(7, c.state, {})), c.expected)
            << c.state << " " << c.login;
    }

    // A submenu whose query fails lists nothing and says why.
    source->failQueries = true;
    CoreLogCapture log;
    // A failed query gives a null list. The test reads the reason from the log, since no exception
    // reaches the caller.
    EXPECT_FALSE(source->listChildrenFor(*drafts));
    const auto failed = log.matching("FOR-821 exception: params '7' 'metadata.state' 'draft' '");
    ASSERT_EQ(failed.size(), 1u);
    EXPECT_EQ(failed[0].level, "WARN");
    EXPECT_NE(failed[0].message.find("NodeID " + drafts->toString()), std::string::npos);
}

// Checks the order of a whole library, the search by uuid over several libraries and the same
// search within one library.
TEST_F(FormsSourceLoopbackTest, AnEmptyStateListsTheWholeLibraryInTheFormSortOrder)
{
    ASSERT_NO_FATAL_FAILURE(start());
    indexInstance(701, {{"formLibraryId", "9"}, {"sortKeyAscending", "b"}});
    indexInstance(702, {{"formLibraryId", "9"}, {"sortKeyAscending", "c"}, {"state", "draft"}});
    indexInstance(703, {{"formLibraryId", "9"}, {"sortKeyAscending", "a"}, {"uuid", "AB-12"}});
    indexInstance(704, {{"formLibraryId", "10"}, {"sortKeyAscending", "a"}, {"uuid", "ab-12"}});
    // The sort keys are a for 703, b for 701 and c for 702, so the expected order differs from the
    // order of indexing. 702 is a draft and 701 has no state: an empty state filters neither out.
    EXPECT_EQ(formsIdTexts(source->listFormsInLibraryMatching(9, "", {})),
              (std::vector<std::string>{"FormInstance-703", "FormInstance-701", "FormInstance-702"}));
    // The stored values are "AB-12" and "ab-12" and the search text is "Ab-12", so the comparison
    // ignores case. The two instances lie in libraries 9 and 10, which shows that this look-up is
    // not tied to one library.
    EXPECT_EQ(formsIdSet(source->listFormsForUuid("Ab-12")),
              (std::set<std::string>{"FormInstance-703", "FormInstance-704"}));
    EXPECT_EQ(formsIdTexts(source->listChildFormsForLibrary(10, "", "AB-12")),
              (std::vector<std::string>{"FormInstance-704"}));

    const boost::shared_ptr<CountingFormsSource> held = source;
    closeStore();
    EXPECT_FALSE(held->listFormsInLibraryMatching(9, "", {})) << "no data store, no list";
}

// Both libraries have a saved instance in state "new", so what differs is the alwaysStartBlank
// setting. The test then follows each new draft to its metadata, its node and the announcement
// that the library's children changed.
TEST_F(FormsSourceLoopbackTest, ASavedNewInstanceIsReusedOnlyWhenTheLibraryAllowsIt)
{
    ASSERT_NO_FATAL_FAILURE(start());
    serveFormLibrary(11, {}, {{"alwaysStartBlank", false}});
    serveFormLibrary(12, {});
    ASSERT_NO_FATAL_FAILURE(fetchLibraries());
    indexInstance(520, {{"formLibraryId", "11"}, {"state", "new"}});
    indexInstance(521, {{"formLibraryId", "12"}, {"state", "new"}});

    FormsInvalidations invalidations;
    EXPECT_TRUE(source->hasNewDrafts(library(11)));
    EXPECT_FALSE(source->hasNewDrafts(library(12))) << "the library always starts blank";
    EXPECT_EQ(formsIdText(source->makeNewDraftOrFindExisting(library(11), false)), "FormInstance-520");
    EXPECT_TRUE(invalidations.ids().empty()) << "nothing was made";

    // The flag, or a library that starts blank: a new instance each time.
    std::set<std::string> made;
    // Library 11 would reuse 520, but the flag forbids it. Library 12 runs twice, so that the
    // second pass could find the draft of the first if drafts were searched for before they are
    // saved.
    for (const auto& [value, alwaysNew] : std::vector<std::pair<std::int64_t, bool>>{{11, true}, {12, false}, {12, false}}) {
        const NodeIDPtr draft = source->makeNewDraftOrFindExisting(library(value), alwaysNew);
        ASSERT_TRUE(draft);
        // Instances made on the device have negative ids, which keeps them apart from the positive
        // ids used for indexed instances such as 520.
        EXPECT_LT(draft->getValue(), 0);
        made.insert(draft->toString());
        const FormMetadataPtr metadata = source->getFormMetadata(draft);
        ASSERT_TRUE(metadata);
        EXPECT_EQ(metadata->getstate(), "new");
        EXPECT_EQ(metadata->getassignee(), "alice");
        EXPECT_EQ(metadata->getcreator(), "alice");
        EXPECT_EQ(metadata->getformLibraryId(), value);
        // A uuid in text form has 32 hexadecimal digits and 4 hyphens, 36 characters together.
        EXPECT_EQ(metadata->getuuid().size(), 36u);
        const NodePtr node = source->getNode(*draft);
        ASSERT_TRUE(node);
        // Searching backwards from position 0 can only match at the very start, so a result of 0
        // means that the title begins with "Draft ".
        EXPECT_EQ(node->getTitle().rfind("Draft ", 0), 0u) << node->getTitle();
    }
    EXPECT_EQ(made.size(), 3u) << "unsaved drafts are never found again";
    EXPECT_EQ(invalidations.ids(),
              (std::vector<std::string>{"FormLibrary-11", "FormLibrary-12", "FormLibrary-12"}));

    // A search form: state "search", no invalidation.
    const NodeIDPtr search = source->makeSearchForm(library(12));
    ASSERT_TRUE(search);
    EXPECT_LT(search->getValue(), 0);
    EXPECT_EQ(source->getFormMetadata(search)->getstate(), "search");
    EXPECT_EQ(invalidations.ids().size(), 3u);
}

// A plain test without the fixture, because draftIdFor is static and needs no store. The second
// half of each uuid is zero, so the rows show what becomes of the first eight bytes, which are
// read lowest byte first: "02" at the front is 2 and gives -2.
TEST(FormsSourceDraftIds, TheFoldedUuidBecomesANegativeIdNeverZero)
{
    // A positive number is negated and a negative one is kept. All bits set is already -1; 80 in
    // the eighth byte is the smallest 64-bit value, which has no positive counterpart and stays;
    // 7f there gives the largest value, which is negated. Zero cannot be made negative that way
    // and becomes -1.
    const struct {
        const char* uuid;
        std::int64_t expected;
    } cases[] = {
        {"00000000-0000-0000-0000-000000000000", -1},
        {"02000000-0000-0000-0000-000000000000", -2},
        {"ffffffff-ffff-ffff-0000-000000000000", -1},
        {"00000000-0000-0080-0000-000000000000", std::numeric_limits<std::int64_t>::min()},
        {"ffffffff-ffff-ff7f-0000-000000000000", -std::numeric_limits<std::int64_t>::max()},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(FormsSourceImpl::draftIdFor(UUID::loadFromString(c.uuid)), c.expected) << c.uuid;
    }
}

// Makes linked instances from JSON text. The first two carry a usable id and keep it, the next
// five do not and get a fresh one with a warning, and the last two compare the records made with
// and without a parent.
TEST_F(FormsSourceLoopbackTest, ALinkedInstanceKeepsItsIdOnlyWhenItIsFreeAndNumeric)
{
    ASSERT_NO_FATAL_FAILURE(start());
    indexInstance(530, {{"formLibraryId", "13"}, {"state", "submitted"}});
    FormsInvalidations invalidations;
    CoreLogCapture log;

    const NodeIDPtr linked = source->makeLinkedFormInstance(library(13), NodeID::makeFormInstanceNodeID(530),
                                                            R"({"id": "-88", "uuid": "b7", "state": "draft"})");
    ASSERT_TRUE(linked && linked->isFormInstance());
    EXPECT_EQ(linked->getValue(), -88);
    EXPECT_EQ(source->getFormMetadata(linked)->getuuid(), "b7");
    EXPECT_EQ(source->makeLinkedFormInstance(library(13), {}, R"({"id": "-89"})")->getValue(), -89);
    EXPECT_TRUE(log.matching("Linked form instance id").empty());

    // Ids that would share another instance's files.
    for (const char* text : {"[]", R"({"title": "x"})", R"({"id": "530"})", R"({"id": "-88"})", R"({"id": "0"})"}) {
        const std::size_t warned = log.matching("Linked form instance id").size();
        const NodeIDPtr fresh = source->makeLinkedFormInstance(library(13), {}, text);
        ASSERT_TRUE(fresh) << text;
        EXPECT_LT(fresh->getValue(), 0) << text;
        EXPECT_NE(fresh->getValue(), -88) << text;
        // The record is corrected along with the identity. If it kept the id from the text, it
        // would point to another instance than the one returned.
        EXPECT_EQ(source->getFormMetadata(fresh)->getid(), fresh->getValue()) << text;
        const auto warnings = log.matching("Linked form instance id");
        ASSERT_EQ(warnings.size(), warned + 1) << text;
        EXPECT_EQ(warnings.back().level, "WARN");
        EXPECT_EQ(warnings.back().channel, "FormsSource");
    }
    EXPECT_EQ(source->getFormMetadata(NodeID::makeFormInstanceNodeID(-88))->getuuid(), "b7") << "not overwritten";
    // Two instances that kept their ids and five with fresh ones make seven. A replaced id is
    // announced just like a kept one.
    EXPECT_EQ(invalidations.ids().size(), 7u);

    // The parent argument plays no part: with or without one, the same text
    // makes the same record, its own "parent" kept or absent.
    EXPECT_FALSE(source->getFormMetadata(linked)->hasparent());
    // Each id can be used once, so the two calls need different ones. The id is then removed from
    // the parsed record, leaving a comparison of everything else.
    const auto recordOf = [&](const NodeIDPtr& parent, const std::string& id) {
        const NodeIDPtr made = source->makeLinkedFormInstance(
            library(13), parent, R"({"id": ")" + id + R"(", "uuid": "c9", "state": "draft", "parent": "12"})");
        EXPECT_EQ(made->getValue(), std::stoll(id));
        nlohmann::json record = nlohmann::json::parse(source->getFormMetadata(made)->toString());
        record.erase("id");
        return record;
    };
    const nlohmann::json withParent = recordOf(NodeID::makeFormInstanceNodeID(530), "-90");
    EXPECT_EQ(withParent, recordOf({}, "-91"));
    EXPECT_EQ(withParent.value("parent", ""), "12");
}

// Follows one indexed instance from its first look-up to a record that is made anew on request.
// Pointers are compared, not contents, because the question is whether the same object comes back.
TEST_F(FormsSourceLoopbackTest, MetadataComesFromTheCacheElseFreshFromTheIndexedNode)
{
    ASSERT_NO_FATAL_FAILURE(start());
    indexInstance(540, {{"formLibraryId", "14"}, {"title", "Site audit"}});
    // The write's notices reach the source on the worker queues: heard
    // before the look-ups, they cannot replace a record between two of them.
    ASSERT_TRUE(drainNamedQueues(30s));
    const NodeIDPtr id = NodeID::makeFormInstanceNodeID(540);
    // An instance that is neither cached nor indexed gives null from both look-ups, with no
    // exception.
    EXPECT_FALSE(source->getFormMetadata(NodeID::makeFormInstanceNodeID(541)));
    EXPECT_FALSE(source->getFormInstanceNodeIdIfPresent(541));
    EXPECT_EQ(formsIdText(source->getFormInstanceNodeIdIfPresent(540)), "FormInstance-540");

    const FormMetadataPtr first = source->getFormMetadata(id);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->gettitle(), "Site audit");
    // The pointer kept for the comparison comes from the second look-up. The first one also loads
    // the node, so the test does not demand that its record is the one that stays in the cache.
    const FormMetadataPtr cached = source->getFormMetadata(id);
    EXPECT_EQ(source->getFormMetadata(id), cached) << "cached by the node look-up";

    // Generating replaces the cached record with a new object of the same content. Whoever still
    // holds the old pointer keeps the old record.
    source->generateFormMetadata(source->getNode(*id));
    const FormMetadataPtr generated = source->getFormMetadata(id);
    EXPECT_NE(generated, cached);
    EXPECT_EQ(generated->gettitle(), "Site audit");
    // A null node must be tolerated: the call returns without throwing.
    source->generateFormMetadata({});
}

// The flag is the mere existence of an empty file named after the instance. The test sets and
// clears it, repeats both where there is nothing to change, and then blocks its path.
TEST_F(FormsSourceLoopbackTest, TheUnqueuedSaveFlagIsAFileBesideTheDataAndItsFailuresAreLogged)
{
    ASSERT_NO_FATAL_FAILURE(start());
    const NodeIDPtr instance = NodeID::makeFormInstanceNodeID(4411);
    const fs::path flag = source->getDataFolder() / "4411.hasUnqueuedSave";
    EXPECT_EQ(source->getPathForInstanceDataUnqueuedSaveFlag(instance), flag);
    EXPECT_EQ(source->getPathForInstanceDataUnqueuedSaveFlag(NodeID::makeFormInstanceNodeID(-4)),
              source->getDataFolder() / "-4.hasUnqueuedSave");

    CoreLogCapture log;
    EXPECT_FALSE(source->hasUnqueuedSave(instance));
    source->resetUnqueuedSaveFlag(instance);
    source->setUnqueuedSaveFlag(instance);
    EXPECT_TRUE(source->hasUnqueuedSave(instance));
    EXPECT_EQ(fs::file_size(flag), 0u);
    source->setUnqueuedSaveFlag(instance);
    EXPECT_EQ(fs::file_size(flag), 0u) << "set again: still empty";
    source->resetUnqueuedSaveFlag(instance);
    EXPECT_FALSE(fs::exists(flag));
    EXPECT_TRUE(log.matching("Unexpected error in").empty()) << "a reset without a flag logs nothing";

    // A folder in the flag's place counts, and cannot be written or removed.
    fs::create_directory(flag);
    writeFile(flag / "inside", "x");
    EXPECT_TRUE(source->hasUnqueuedSave(instance));
    source->setUnqueuedSaveFlag(instance);
    source->resetUnqueuedSaveFlag(instance);
    // Set and reset do not throw when they fail. They log one line each, so the caller learns the
    // outcome only by asking hasUnqueuedSave again.
    EXPECT_EQ(log.matching("Unexpected error in setUnqueuedSaveFlag").size(), 1u);
    EXPECT_EQ(log.matching("Unexpected error in resetUnqueuedSaveFlag").size(), 1u);
    EXPECT_TRUE(source->hasUnqueuedSave(instance));
}

TEST_F(FormsSourceLoopbackTest, FormFileNamesAndTheLibraryLookUp)
{
    ASSERT_NO_FATAL_FAILURE(start());
    serveFormLibrary(15, {});
    ASSERT_NO_FATAL_FAILURE(fetchLibraries());

    const FormMetadataPtr metadata = boost::make_shared<FormMetadata>();
    metadata->setid(-230);
    // The first hyphen separates the prefix from the number and the second is the minus sign, so
    // -230 gives "FormInstance--230" while 77 gives "FormInstance-77".
    EXPECT_EQ(source->getMetadataIndexFilename(metadata), source->getIndexFolder() / "FormInstance--230");
    metadata->setid(77);
    EXPECT_EQ(source->getMetadataIndexFilename(metadata), source->getIndexFolder() / "FormInstance-77");

    // The extension is compared with its case: "audit.Form" does not count as having it and
    // becomes "audit.Form.form", while "audit.form" is left alone. An empty name gives the
    // extension by itself.
    const std::pair<const char*, const char*> names[] = {
        {"Site audit", "Site audit.form"}, {"audit.Form", "audit.Form.form"}, {"audit.form", "audit.form"}, {"", ".form"}};
    for (const auto& [name, expected] : names) {
        EXPECT_EQ(FormsSourceImpl::ensureFilenameExtension(name, {}), expected) << name;
    }

    // The writer puts the text into the data file byte for byte.
    const std::string data("caf\xc3\xa9\0<form/>\n", 13);
    const fs::path path = source->getPathForInstanceData({}, NodeID::makeFormInstanceNodeID(-5));
    LocalStorage().openWriteWithTruncate(Zyr::Crypto::KeyType::BinaryData, path, FormsSourceImpl::instanceDataWriter(data));
    EXPECT_EQ(LocalStorage().openRead(path, Zyr::Crypto::KeyType::BinaryData)->readToString(), data);

    ASSERT_TRUE(source->getLibrary(library(15)));
    EXPECT_FALSE(source->getLibrary(library(16)));
    const boost::shared_ptr<CountingFormsSource> held = source;
    closeStore();
    EXPECT_FALSE(held->getLibrary(library(15))) << "after logout";
}

namespace {

// The forms source beside the device API's document-data endpoint, whose
// answers the test holds at a gate.
class FormsLoadingTest : public FormResourcesLoopbackTest {
protected:
    // Loads on a thread of its own; the outcome is the text or "not found".
    std::future<std::string> loadAsync(const NodeIDPtr& id)
    {
        // The thread holds its own reference, so the source stays alive until the load is over,
        // even if the fixture drops its reference first.
        const boost::shared_ptr<CountingFormsSource> held = source;
        // The launch policy is needed: a deferred task would not start until get(), and ready()
        // would then never report true. The future returned by std::async also waits in its
        // destructor until the load has ended.
        return std::async(std::launch::async, [held, id] {
            try {
                return held->getDataForNode(id);
            } catch (const Zyr::NotFoundException&) {
                // Turning this exception into text lets a test compare success and failure in the
                // same way. Other exceptions pass through and come out of get().
                return std::string("not found");
            }
        });
    }

    static bool ready(const std::future<std::string>& result)
    {
        // Waiting for zero seconds asks for the state without blocking, so the check can be
        // repeated inside a loop that pumps events.
        return result.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
    }
};

} // namespace

// Holds the server's answer back until both loads have started, then lets it through and expects
// the same text from both.
TEST_F(FormsLoadingTest, TwoCallersWaitingForADownloadBothGetItsData)
{
    ASSERT_NO_FATAL_FAILURE(start());
    const NodeIDPtr id = indexDocument(901);
    files.setDocument(901, "<form>arrived</form>");
    // The gate must be closed before the loads start. Otherwise the first download could finish
    // early and the second caller would simply read the file.
    files.closeGate();

    std::future<std::string> first = loadAsync(id);
    std::future<std::string> second = loadAsync(id);
    ASSERT_TRUE(files.waitForHeldAnswer());
    // Waits are counted by document, not by caller, so two loads of the same document still make
    // one entry.
    ASSERT_TRUE(waitUntil([&] { return source->dataWaitCount() == 1; }, 30s));
    EXPECT_FALSE(ready(first) || ready(second)) << "both wait for the download";
    files.openGate();
    // The test thread keeps the main loop running while it waits. Calling get() at once would
    // block this thread and with it whatever the download delivers through that loop.
    ASSERT_TRUE(pumpMainLoopUntil([&] { return ready(first) && ready(second); }, 60s));
    EXPECT_EQ(first.get(), "<form>arrived</form>");
    EXPECT_EQ(second.get(), "<form>arrived</form>");
    EXPECT_EQ(source->dataWaitCount(), 0u) << "the last one out removes the wait";

    // The file present: at once, and no wait is left behind.
    EXPECT_EQ(source->getDataForNode(id), "<form>arrived</form>");
    EXPECT_EQ(source->dataWaitCount(), 0u);
}

// The two halves separate the two ways a wait can end without data. The wait time is set far above
// the test's own limit for the first and far below it for the second, so the outcome shows which
// of them took effect.
TEST_F(FormsLoadingTest, AFailedDownloadEndsTheWaitAtOnceAndNoDataEndsItAtTheTimeOut)
{
    ASSERT_NO_FATAL_FAILURE(start());
    CoreLogCapture log;
    // Far longer than the test may take: only the failure can end it.
    source->setDataWaitTime(std::chrono::minutes(10));
    const NodeIDPtr failing = indexDocument(902);
    files.setDocument(902, "never");
    // Several failing answers are scripted, so that a repeated request would not succeed and hide
    // the failure.
    files.scriptStatuses(902, {503, 503, 503, 503});
    std::future<std::string> failed = loadAsync(failing);
    ASSERT_TRUE(pumpMainLoopUntil([&] { return ready(failed); }, 60s));
    EXPECT_EQ(failed.get(), "not found");
    EXPECT_EQ(log.matching("Failed to get NodeData for: " + failing->toString()).size(), 1u);

    // Nothing arrives: the shortened wait ends it.
    source->setDataWaitTime(std::chrono::milliseconds(300));
    const NodeIDPtr silent = indexDocument(903);
    files.setDocument(903, "held");
    // With the gate closed neither data nor an error arrives, which leaves the 300 milliseconds as
    // the end of the wait.
    files.closeGate();
    std::future<std::string> timedOut = loadAsync(silent);
    ASSERT_TRUE(pumpMainLoopUntil([&] { return ready(timedOut); }, 60s));
    EXPECT_EQ(timedOut.get(), "not found");
    const auto lines = log.matching("Failed to get NodeData for: " + silent->toString());
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].level, "DEBUG");
    EXPECT_EQ(source->dataWaitCount(), 0u);
}

// Covers the cases in which the data comes from this device: a new draft without a file, a draft
// with one, and a synchronised instance whose local save has not been queued yet.
TEST_F(FormsLoadingTest, LocalInstancesReadTheirDataFileOrStartEmpty)
{
    ASSERT_NO_FATAL_FAILURE(start());
    serveFormLibrary(17, {});
    ASSERT_NO_FATAL_FAILURE(fetchLibraries());
    CoreLogCapture log;
    const NodeIDPtr draft = source->makeNewDraftOrFindExisting(library(17), true);
    // A missing data file is normal for an instance made here, so the result is an empty text and
    // a DEBUG line. The caller cannot tell it from a file that is empty.
    EXPECT_EQ(source->getDataForNode(draft), "");
    const auto lines = log.matching("Unable to find local NodeData for: " + draft->toString()
                                    + " - assuming a new form instance.");
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].level, "DEBUG");

    const std::string data("<form>saved</form>");
    LocalStorage().openWriteWithTruncate(Zyr::Crypto::KeyType::BinaryData, source->getPathForInstanceData({}, draft),
                                         FormsSourceImpl::instanceDataWriter(data));
    EXPECT_EQ(source->getDataForNode(draft), data);

    // A synced instance with an unqueued save: the local file, no download.
    const NodeIDPtr synced = indexDocument(904);
    LocalStorage().openWriteWithTruncate(Zyr::Crypto::KeyType::BinaryData, source->getPathForInstanceData({}, synced),
                                         FormsSourceImpl::instanceDataWriter("local save"));
    // The flag makes the local file count as the newest version. No document was set up for 904 on
    // the server, so the expected text can only be the local one.
    source->setUnqueuedSaveFlag(synced);
    EXPECT_EQ(source->getDataForNode(synced), "local save");

    // Nothing resolves the identity.
    EXPECT_THROW(source->getDataForNode(NodeID::makeFormInstanceNodeID(-999999)), Zyr::NotFoundException);
    EXPECT_EQ(log.matching("Unable to load NodeData for: ").size(), 1u);
    const boost::shared_ptr<CountingFormsSource> held = source;
    closeStore();
    // The draft's data file is still on disk, but without a store it is not read: the call throws
    // as it does for an unknown instance.
    EXPECT_THROW(held->getDataForNode(draft), Zyr::NotFoundException);
}

// The handler hears of data for documents that nobody is waiting for, and the event itself can be
// null. Neither may throw or log.
TEST_F(FormsSourceLoopbackTest, ADataEventWithoutAWaiterOrNodeIsIgnored)
{
    ASSERT_NO_FATAL_FAILURE(start());
    CoreLogCapture log;
    source->onNodeDataProcessed(boost::make_shared<NodeEvents::NodeDataProcessed>(NodeID::makeChannelNodeID(5)));
    source->onNodeDataProcessed({});
    EXPECT_TRUE(log.matching("onNodeDataProcessed").empty());
}

// Indexes documents whose paths resemble each other, looks them up by relative path, and then
// loads one as text and as a temporary file.
TEST_F(FormsLoadingTest, ResourcesAreFoundByTheirPathInAnyCaseAsWrittenOrEncoded)
{
    ASSERT_NO_FATAL_FAILURE(start());
    ASSERT_NO_FATAL_FAILURE(serveResourceLibrary(20, {}));
    const NodeIDPtr banner = indexDocument(910, "/Forms/Graphics/banner.svg");
    const NodeIDPtr otherBanner = indexDocument(911, "/Forms/old/banner.svg");
    const NodeIDPtr encoded = indexDocument(912, "/Forms/img/logo%20banner.png");
    const NodeIDPtr plain = indexDocument(913, "/Forms/pics/logo banner.png");
    const NodeIDPtr script = indexDocument(914, "/Forms/js/a.js");
    const NodeIDPtr other = indexDocument(915, "/Forms/xjs/a.js");
    const NodeIDPtr lib = library(20);

    EXPECT_EQ(formsIdText(source->findResource(lib, "Graphics/Banner.SVG")), banner->toString());
    // Two documents share the file name banner.svg, so the folder in the requested path has to
    // decide between them.
    EXPECT_EQ(formsIdText(source->findResource(lib, "old/banner.svg")), otherBanner->toString());
    // The stored path has "%20" where the request has a space, while the next document is stored
    // with a real space. The same spelling of the request must reach both.
    EXPECT_EQ(formsIdText(source->findResource(lib, "img/logo banner.png")), encoded->toString());
    EXPECT_EQ(formsIdText(source->findResource(lib, "pics/logo banner.png")), plain->toString());
    // "/Forms/xjs/a.js" also ends in "js/a.js" when taken as plain text. Expecting 914 here shows
    // that whole folder names are compared.
    EXPECT_EQ(formsIdText(source->findResource(lib, "js/a.js")), script->toString());
    EXPECT_EQ(formsIdText(source->findResource(lib, "xjs/a.js")), other->toString());
    // A bare file name fits both documents, and which of them is returned is left open.
    const NodeIDPtr either = source->findResource(lib, "logo banner.png");
    EXPECT_TRUE(formsIdText(either) == encoded->toString() || formsIdText(either) == plain->toString());

    CoreLogCapture log;
    // A path that climbs with "../" is refused with an exception of its own. A lone ".." and an
    // empty path are instead reported as not found.
    EXPECT_THROW(source->findResource(lib, "js/../../secret"), FormsSource::UnsupportedPathException);
    EXPECT_THROW(source->findResource({}, "js/../../secret"), FormsSource::UnsupportedPathException)
        << "refused before any look-up";
    EXPECT_THROW(source->findResource(lib, ".."), Zyr::NotFoundException);
    EXPECT_THROW(source->findResource(lib, ""), Zyr::NotFoundException);
    EXPECT_THROW(source->findResource(lib, "missing.svg"), Zyr::NotFoundException);
    // The file name exists, but not below that folder. The look-up does not fall back to the file
    // name alone.
    EXPECT_THROW(source->findResource(lib, "Graphics/other/banner.svg"), Zyr::NotFoundException);
    EXPECT_THROW(source->findResource({}, "a.js"), Zyr::NotFoundException);
    EXPECT_EQ(log.matching("Unable to load resource supplied parameters were invalid: a.js").size(), 1u);

    // Loading waits for the download; the file copy is plain and private.
    files.setDocument(914, "function a() {}");
    EXPECT_EQ(source->loadResource(lib, "js/a.js"), "function a() {}");
    const boost::shared_ptr<TemporaryNonsecureFile> copy = source->getResourceFile(lib, "js/a.js");
    ASSERT_TRUE(copy);
    EXPECT_EQ(readFile(copy->getNonsecureFilePath()), "function a() {}");
    EXPECT_EQ(formsModeOf(copy->getNonsecureFilePath()), 0600u);
    // The copy is unencrypted, so the test removes it as soon as it has been checked.
    copy->deleteNonsecureFile();
}

// Library 21 names a schema by id and by path, and the test arranges that the document behind the
// path is present while the one behind the id is not. Libraries 22 and 23 cover a configured
// schema that cannot be found and settings that amount to none.
TEST_F(FormsLoadingTest, TheSchemaComesByNodeIdElseByThePathsFileName)
{
    ASSERT_NO_FATAL_FAILURE(start());
    ASSERT_NO_FATAL_FAILURE(serveResourceLibrary(21, {{"formSchemaNodeId", 920}, {"formSchemaNodePath", "templates/form.json"}}));
    serveFormLibrary(22, {{"formSchemaNodeId", 31}});
    serveFormLibrary(23, {{"formSchemaNodeId", 0}, {"formSchemaNodePath", ""}});
    ASSERT_NO_FATAL_FAILURE(fetchLibraries());
    indexDocument(920, "/Forms/schemas/form-old.json");
    const NodeIDPtr byPath = indexDocument(921, "/Forms/templates/form.json");
    files.setDocument(921, "{\"schema\": 2}");

    // The document by node id still needs its download: the path's file name.
    EXPECT_EQ(source->loadResource(library(21), "templates/form.json"), "{\"schema\": 2}");
    // The data arrives before the node's record of it is written.
    ASSERT_TRUE(pumpMainLoopUntil([&] { return !store->getNodeFactory()->getNode(byPath)->needsSync(); }));
    // Closing the gate keeps document 920 from arriving in the meantime, so it is still waiting
    // for its data when the schema is chosen.
    files.closeGate();
    ASSERT_TRUE(store->getNodeFactory()->getNode(NodeID::makeChannelNodeID(920))->getNodeDataPtr());
    ASSERT_TRUE(store->getNodeFactory()->getNode(NodeID::makeChannelNodeID(920))->needsSync());
    // The document named by id would come first, but it still needs its download. Document 921 has
    // its data and matches the path, so it is preferred.
    EXPECT_EQ(formsIdText(source->schemaNodeIDForLibrary(library(21))), byPath->toString());
    EXPECT_EQ(source->loadSchema(library(21)), "{\"schema\": 2}");
    files.openGate();

    // Configured and available are separate questions: id 31 is set, but no such document is
    // indexed, so the identity is null and loading throws.
    EXPECT_TRUE(source->isSchemaConfigured(library(22)));
    EXPECT_FALSE(source->schemaNodeIDForLibrary(library(22)));
    EXPECT_THROW(source->loadSchema(library(22)), Zyr::NotFoundException);
    // Here an id of 0 and an empty path count as nothing configured, although hasFormSchemaNodeId
    // reports an id of 0 as given.
    EXPECT_FALSE(source->isSchemaConfigured(library(23)));
    EXPECT_FALSE(source->isSchemaConfigured(library(99)));
    EXPECT_THROW(source->loadSchema({}), Zyr::NotFoundException);
}

// The item's data is read from the copy made when it was queued, whose path the item carries. That
// file lies outside the forms data folder, so later saves of the instance do not touch it.
TEST_F(FormsSourceLoopbackTest, AnUploadItemGivesItsEnqueuedCopyAndNothingOnceItIsGone)
{
    ASSERT_NO_FATAL_FAILURE(start());
    UploadQueueItem::Fields fields;
    fields.serverSideNodeID = NodeID::makeFormInstanceNodeID(950);
    fields.enqueuedDataPath = storeFolder / "enqueued-950";
    const auto item = boost::make_shared<UploadQueueItem>(fields);
    LocalStorage().openWriteWithTruncate(Zyr::Crypto::KeyType::BinaryData, fields.enqueuedDataPath,
                                         FormsSourceImpl::instanceDataWriter("<form>queued</form>"));
    EXPECT_EQ(source->getDataForUploadItem(item), "<form>queued</form>");

    // Once the copy is gone there is no other place to look: the call throws and does not fall
    // back to the instance's own data file.
    fs::remove(fields.enqueuedDataPath);
    CoreLogCapture log;
    EXPECT_THROW(source->getDataForUploadItem(item), Zyr::NotFoundException);
    EXPECT_TRUE(log.matching("950").empty()) << "nothing is logged";
}
