// Forms engines over a login to the loopback server: engine documents of a
// synchronised form library downloaded into the encrypted store, decrypted,
// verified and unpacked by the real manager; the packaged engine copied from
// a scratch resource folder, whose settings file also sets the package
// limits.

#include "Pontrel/ModelExtensions/Forms/FormEnginePackage.h"
#include "Pontrel/ModelExtensions/Forms/FormEnginesManager.h"
#include "Pontrel/application/ApplicationServices.h"
#include "Pontrel/application/InteropInit.h"
#include "Pontrel/application/Managers.h"
#include "Pontrel/generated/Wrappers/Config.h"
#include "Pontrel/generated/Wrappers/Nodes.h"
#include "Pontrel/helpers/FilePathPC.h"
#include "Pontrel/tests/BridgeTestSupport.h"

#include "Keldar/Data/DownloadQueue.h"
#include "Keldar/Data/NodeData/NodeDataFactory.h"
#include "Keldar/Data/NodeData/NodeDataInfo.h"
#include "Keldar/Data/NodeFactory.h"
#include "Keldar/Data/SyncEvents.h"
#include "OSX/VelmorDocsOSX/PlatformOSX/Network/tests/FormsSourceLoopbackTest.h"
#include "Ostrum/EventBus.h"
#include "TestSupport/LogCapture.h"
#include "TestSupport/TestSupport.h"

#include "Halvik/Platform/Platform.h"
#include "Halvik/Platform/PlatformFactory.h"
#include "Halvik/Platform/PlatformServices.h"
#include "Halvik/Security/Encryption.h"
#include "Halvik/Util/Bytes.h"
#include "Halvik/Util/BytesFactory.h"

#include <gtest/gtest.h>
#include <zip.h>

#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <thread>

namespace {

namespace fs = std::filesystem;
using Entries = std::vector<std::pair<std::string, std::string>>;
// Upper limit for the waits on a finished download and on the removal of folders. The other waits
// use the helper's own limit.
constexpr std::chrono::seconds EnginePatience{60};

// A zip archive with these entries, made with libzip.
std::string zipOf(const Entries& entries)
{
    // The archive exists on disk only while this function runs; its bytes are read into the
    // returned string before the folder goes out of scope.
    VelmorTest::TempDir folder;
    const fs::path file = fs::path(folder.path().string()) / "made.zip";
    int error = 0;
    zip_t* zip = zip_open(file.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    EXPECT_TRUE(zip);
    for (const auto& [name, bytes] : entries) {
        // With a last argument of 0, libzip neither copies nor frees the bytes. They have to stay
        // in place until zip_close has read them, which holds because entries belongs to the
        // caller.
        zip_source_t* source = zip_source_buffer(zip, bytes.data(), bytes.size(), 0);
        EXPECT_GE(zip_file_add(zip, name.c_str(), source, ZIP_FL_ENC_UTF_8), 0) << name;
    }
    // The archive is written at this point, so the file can be read only afterwards. Entry names
    // go in as given, which is how a test gets "../evil.txt" into an archive.
    EXPECT_EQ(zip_close(zip), 0);
    return VelmorTest::readFile(file.string());
}

// The files of a small engine: a page, a script and, if given, the version record. That makes
// three entries, or two without a version, which matters to the test that limits archives to four.
Entries engineFiles(const std::string& page, const std::optional<nlohmann::json>& version)
{
    Entries entries{{"html/form.html", page}, {"html/js/engine.js", "function run() {}"}};
    if (version) {
        entries.emplace_back("versionMetadata.json", version->dump());
    }
    return entries;
}

// Gives the permission bits as four octal digits, such as "0600", leaving out the file type that
// st_mode also holds.
std::string permissionsOf(const fs::path& path)
{
    struct stat info {};
    ::stat(path.c_str(), &info);
    char text[8];
    std::snprintf(text, sizeof text, "%04o", info.st_mode & 07777);
    return text;
}

// Runs the real manager against the loopback server. A test writes its settings and packaged
// files, calls startManager, serves libraries, indexes and downloads their engine documents and
// then asks locate for the engine. A library's engine document has the library's id plus 5000, so
// library 21 uses document 5021.
class FormEnginesLoopbackTest : public VelmorTest::FormsSourceLoopbackTest {
protected:
    FormEnginesLoopbackTest()
    {
        Pontrel::InteropInit::load();
        ::setenv("VELMOR_RESOURCE_DIR", resources.path().string().c_str(), 1);
        // A settings file that sets nothing is in place from the start; tests that need limits
        // write it again before they start the manager.
        writeSettings({});
        // The flag is shared by the whole process, so its former value is kept and put back by the
        // destructor.
        debugWas = Halvik::Log::debugEnabled.exchange(true);
    }

    ~FormEnginesLoopbackTest() override
    {
        // A test may end with the server still holding back an answer. The gate is opened first so
        // that the answer can go out before the rest is taken down.
        files.openGate();
        manager.reset();
        log.reset();
        Halvik::Log::debugEnabled = debugWas;
        ::unsetenv("VELMOR_RESOURCE_DIR");
    }

    // Replaces the whole file, so settings written earlier are dropped unless they are given
    // again.
    void writeSettings(const nlohmann::json& settings)
    {
        VelmorTest::writeFile(resources.path() / "Info.json", settings.dump());
    }

    // Puts a minimal engine of version 5.4 into the scratch resource folder. Tests that leave this
    // call out run without a packaged engine.
    void packagedEngine()
    {
        boost::filesystem::create_directories(resources.path() / "FormEngine" / "html");
        VelmorTest::writeFile(resources.path() / "FormEngine" / "html" / "form.html", "<html>packaged</html>");
        VelmorTest::writeFile(resources.path() / "FormEngine" / "versionMetadata.json", R"({"version":"5.4"})");
    }

    // Has to come before anything that uses log, manager or localName, since these are filled in
    // or answered only once the services are running.
    void startManager()
    {
        ASSERT_NO_FATAL_FAILURE(start());
        // After the services object installed its log routing.
        log = std::make_unique<VelmorTest::HalvikLogCapture>();
        manager = Pontrel::ApplicationServices::instance()->managers->formEnginesManager;
    }

    // The engine document as a sync indexes it, titled as given.
    void indexEngine(std::int64_t id, const std::string& title, long long binaryTime = 1000)
    {
        // The binary time counts milliseconds since the epoch, as the one test that passes it
        // does. The default of 1000 is thus one second into 1970, long before any folder a test
        // unpacks.
        const nlohmann::json json{{"name", title},        {"nodeType", "FILE"},
                                  {"syncTime", 5},        {"channelParent", 300},
                                  {"binaryLastModifiedTime", binaryTime}};
        store->getNodeIndex()->writeNode(
            boost::make_shared<Node>(*NodeID::makeChannelNodeID(id), JsonWrapper(json.dump()), store->getServer()),
            NodeIndex::NoMetadataMerge(), true);
    }

    // Needs the document in the index already; the node is looked up here and the test fails if
    // there is none.
    void queueDownload(std::int64_t id)
    {
        const NodeIDPtr node = NodeID::makeChannelNodeID(id);
        const NodePtr found = store->getNodeFactory()->getNode(node);
        ASSERT_TRUE(found);
        const boost::shared_ptr<DownloadQueue> queue = store->getDownloadQueue();
        // The task on the worker thread refers to locals of this method. It sets the flag as its
        // last step, because the wait below ends on it and the locals go with the return.
        std::atomic<bool> queued{false};
        WorkQueue::sharedInstance().performOnMainWorkerThread([&, queue] {
            queue->queueDownloadFor(node, RequestPriority::Normal, found, true);
            queued = true;
        });
        ASSERT_TRUE(VelmorTest::pumpMainLoopUntil([&] { return queued.load(); }));
    }

    // Serves the bytes, downloads them into the store and waits until the
    // data and its record are there.
    void download(std::int64_t id, const std::string& bytes)
    {
        files.setDocument(id, bytes);
        ASSERT_NO_FATAL_FAILURE(queueDownload(id));
        const NodeIDPtr node = NodeID::makeChannelNodeID(id);
        const boost::shared_ptr<DownloadQueue> queue = store->getDownloadQueue();
        // The record holds the SHA-1 of the bytes as served. Waiting for this very digest matters
        // when a document is downloaded a second time: the data and record of the first download
        // are still there and would end a simpler wait too early.
        const std::string digest = VelmorTest::FileDownloadModel::sha1Hex(bytes);
        ASSERT_TRUE(VelmorTest::pumpMainLoopUntil(
            [&] {
                const NodePtr found = store->getNodeFactory()->getNode(node);
                const NodeDataInfoPtr info = found ? store->getNodeDataFactory()->getNodeDataInfoIfFileAndDataExist(found)
                                                   : NodeDataInfoPtr();
                return !queue->isQueued(node) && info && info->getDataHash() == digest;
            },
            EnginePatience));
    }

    // Libraries first, first + 1 ... each naming the engine document of its
    // id + 5000, with their records fetched.
    void serveEngineLibraries(std::int64_t first, std::size_t count)
    {
        // For first 31 and a count of 8 this serves libraries 31 to 38, naming documents 5031 to
        // 5038. The records are fetched once, after the last library has been served.
        for (std::int64_t id = first; id < first + std::int64_t(count); ++id) {
            serveFormLibrary(id, {}, nlohmann::json{{"formEngineNodeId", id + 5000}});
        }
        ASSERT_NO_FATAL_FAILURE(fetchLibraries());
    }

    // A library (its id also names the engine document) served with this
    // engine, its record fetched and the engine downloaded.
    void engineLibrary(std::int64_t id, const std::string& title, const std::string& bytes)
    {
        // The order matters: download queues the document through its index entry, so indexEngine
        // has to run first.
        ASSERT_NO_FATAL_FAILURE(serveEngineLibraries(id, 1));
        indexEngine(id + 5000, title);
        ASSERT_NO_FATAL_FAILURE(download(id + 5000, bytes));
    }

    // The store's record of the data file names another digest.
    void alterRecordedDigest(std::int64_t id)
    {
        // Only the record changes and the stored bytes stay as they were. The other digest has
        // forty characters, the length of a SHA-1 in hex.
        const NodeIDPtr node = NodeID::makeChannelNodeID(id);
        const std::string other(40, '0');
        store->getNodeDataFactory()->updataNodeDataInfo(store->getNodeDataFactory()->getDownloadedFilePath(*node),
                                                        NodeDataInfo(NodeDataInfoPtr(), other, true, boost::none));
        // Goes on only when a lookup returns the new digest, so the next request cannot still see
        // the old record.
        ASSERT_TRUE(VelmorTest::pumpMainLoopUntil([&] {
            const NodeDataInfoPtr info
                = store->getNodeDataFactory()->getNodeDataInfoIfFileAndDataExist(store->getNodeFactory()->getNode(node));
            return info && info->getDataHash() == other;
        }));
    }

    Pontrel::FormEngineSearchResult locate(std::int64_t library)
    {
        // The parameter hides the inherited method of the same name, hence the explicit this.
        return manager->locateFormEngine(std::make_shared<Pontrel::NodeID>(PontrelTest::boxOf(this->library(library))));
    }

    fs::path engines() const { return fs::path(Pontrel::DataPaths::getFormEnginesPath().path()); }

    // Names in the Engines folder, staging folders included.
    std::vector<std::string> enginesListing() const
    {
        std::vector<std::string> names;
        std::error_code ec;
        // With an error code, a missing Engines folder gives an empty list instead of an
        // exception. Tests that expect nothing to be unpacked rely on that.
        for (const auto& entry : fs::directory_iterator(engines(), ec)) {
            names.push_back(entry.path().filename().string());
        }
        // Directory order is unspecified, so the names are sorted before tests compare them with a
        // list.
        std::sort(names.begin(), names.end());
        return names;
    }

    std::string localName() const { return manager->localName(); }

    VelmorTest::FileDownloadModel files{server, model};
    VelmorTest::TempDir resources;
    std::unique_ptr<VelmorTest::HalvikLogCapture> log;
    // The services object's own manager.
    std::shared_ptr<Pontrel::FormEnginesManager> manager;
    bool debugWas = false;
};

// Uses the encryption of the running services, so it can be called only after startManager.
std::string sha256Hex(const std::string& bytes)
{
    const Halvik::BytesPtr buffer = Halvik::Platform::Factory().bytesFactory()->emptyBytes();
    buffer->setByteArray(Halvik::ByteArray(bytes.begin(), bytes.end()));
    return Pontrel::ApplicationServices::instance()->platformServices->encryption()->sha256(*buffer)->toHex();
}

// The error shown to the user is the same for each failed check; its cause tells which check
// refused the archive. Without an error the text is empty.
std::string verificationCause(const Pontrel::FormEngineSearchResult& result)
{
    return result.error ? Halvik::errorDescription(result.error->Cause()) : std::string();
}

} // namespace

TEST_F(FormEnginesLoopbackTest, ASyncedEngineIsVerifiedUnpackedSealedAndReady)
{
    ASSERT_NO_FATAL_FAILURE(startManager());
    ASSERT_NO_FATAL_FAILURE(engineLibrary(21, "Inspections.zip", zipOf(engineFiles("<html>i</html>", nlohmann::json{{"version", "5.3.1"}}))));

    auto result = locate(21);
    ASSERT_TRUE(result.isReady()) << result.getError().value_or("");
    // The engine's name, and with it the folder, is the document's title without ".zip".
    EXPECT_EQ(result.getName(), "Inspections");
    EXPECT_EQ(result.getFormHtmlPath()->path(), (engines() / "Inspections" / "html" / "form.html").string());
    EXPECT_EQ(VelmorTest::readFile(result.getFormHtmlPath()->path()), "<html>i</html>");
    EXPECT_EQ(log->matching("Form engine Inspections ready at " + (engines() / "Inspections").string()).size(), 1u);
    ASSERT_TRUE(result.getVersionMetadata());
    EXPECT_EQ(result.getVersionMetadata()->version(), "5.3.1");

    // Folders are open to their owner only and files are readable and writable by the owner only.
    // The manifest, which is written when the folder is sealed, follows the same rule.
    EXPECT_EQ(permissionsOf(engines()), "0700");
    EXPECT_EQ(permissionsOf(engines() / "Inspections" / "html"), "0700");
    EXPECT_EQ(permissionsOf(engines() / "Inspections" / "html" / "form.html"), "0600");
    EXPECT_EQ(permissionsOf(engines() / "Inspections" / Pontrel::FormEnginePackage::manifestName), "0600");
    EXPECT_EQ(enginesListing(), std::vector<std::string>{"Inspections"}) << "no staging folder is left";
    EXPECT_TRUE(manager->isFormEngineSynced(std::make_shared<Pontrel::NodeID>(PontrelTest::boxOf(library(21)))));
}

TEST_F(FormEnginesLoopbackTest, TitlesAndVersionRecordsDecideTheEngine)
{
    packagedEngine();
    ASSERT_NO_FATAL_FAILURE(startManager());
    struct Row {
        std::string title;
        std::optional<nlohmann::json> version;
        std::string error;    // empty: ready
        std::string name;     // "<local>": the packaged engine
    };
    // The ending ".zip" is matched with its case, and "zip" alone is no name. Version 5.2.12 or no
    // record at all leads to the packaged engine, while 5.3 is new enough without a third part. An
    // engine that needs a newer app gives an error and does not fall back.
    const std::vector<Row> rows{
        {"Inspections.Zip", nlohmann::json{{"version", "5.3.1"}}, "Invalid engine filename", ""},
        {"zip", nlohmann::json{{"version", "5.3.1"}}, "Invalid engine filename", ""},
        {"a:b.zip", nlohmann::json{{"version", "5.3.1"}}, "Invalid symbols in engine filename", ""},
        {"v1..2.zip", nlohmann::json{{"version", "5.3.1"}}, "Invalid symbols in engine filename", ""},
        {"Old.zip", nlohmann::json{{"version", "5.2.12"}}, "", "<local>"},
        {"Bare.zip", std::nullopt, "", "<local>"},
        {"Short.zip", nlohmann::json{{"version", "5.3"}}, "", "Short"},
        {"Future.zip", nlohmann::json{{"version", "5.3.1"}, {"minimumAppVersion", "999.0"}},
         "Please upgrade the app to use this form.", ""},
    };
    // Counts how often each error was expected so far, because two rows share a message. After
    // "Inspections.Zip" the log must hold one "Invalid engine filename", after "zip" two.
    std::map<std::string, std::size_t> failures;
    ASSERT_NO_FATAL_FAILURE(serveEngineLibraries(31, rows.size()));
    std::int64_t id = 30;
    for (const Row& row : rows) {
        ++id;
        indexEngine(id + 5000, row.title);
        ASSERT_NO_FATAL_FAILURE(download(id + 5000, zipOf(engineFiles("<html>" + row.title + "</html>", row.version))));
        const auto result = locate(id);
        if (row.error.empty()) {
            EXPECT_TRUE(result.isReady()) << row.title << ": " << result.getError().value_or("");
            EXPECT_EQ(result.getName(), row.name == "<local>" ? localName() : row.name) << row.title;
        } else {
            EXPECT_FALSE(result.isReady()) << row.title;
            EXPECT_EQ(result.getError(), row.error) << row.title;
            EXPECT_EQ(log->matching("Form engine preparation failed: " + row.error).size(), ++failures[row.error])
                << row.title;
        }
    }
    EXPECT_EQ(log->matching("Ignoring old Form Engine: Old").size(), 1u);
    EXPECT_EQ(log->matching("Ignoring old Form Engine: Bare").size(), 1u);
    // The version can be read only from the unpacked files, so these folders exist although their
    // engines are not used. A title is judged before unpacking and leaves no folder.
    EXPECT_TRUE(fs::is_directory(engines() / "Old")) << "an ignored engine's folder stays";
    EXPECT_TRUE(fs::is_directory(engines() / "Future")) << "an engine too new for the program stays";
    EXPECT_FALSE(fs::exists(engines() / "Inspections")) << "a refused title unpacks nothing";
}

TEST_F(FormEnginesLoopbackTest, AnEngineStillToDownloadIsNotSyncedAndHasNoFallback)
{
    // The packaged engine is there on purpose: the error below is then the manager's decision and
    // not the lack of anything to fall back to.
    packagedEngine();
    ASSERT_NO_FATAL_FAILURE(startManager());
    serveFormLibrary(22, {}, nlohmann::json{{"formEngineNodeId", 5022}});
    ASSERT_NO_FATAL_FAILURE(fetchLibraries());
    indexEngine(5022, "Inspections.zip");
    files.setDocument(5022, zipOf(engineFiles("<html></html>", nlohmann::json{{"version", "5.3.1"}})));
    // The gate is closed before the download is queued, so the server holds back its answer and
    // the document stays incomplete. Waiting for the held answer makes sure that the request is
    // already under way when the engine is asked for.
    files.closeGate();
    ASSERT_NO_FATAL_FAILURE(queueDownload(5022));
    ASSERT_TRUE(files.waitForHeldAnswer());

    const auto result = locate(22);
    EXPECT_FALSE(result.isReady());
    EXPECT_EQ(result.getError(), "Form Engine not yet synced");
    EXPECT_NE(result.getName(), localName());
    EXPECT_FALSE(manager->isFormEngineSynced(std::make_shared<Pontrel::NodeID>(PontrelTest::boxOf(library(22)))));
}

TEST_F(FormEnginesLoopbackTest, TheLibraryWithoutAnEngineGetsThePackagedOneInItsVersionFolderOrLocal)
{
    packagedEngine();
    ASSERT_NO_FATAL_FAILURE(startManager());
    // The id 0 means that the library names no engine document, which leads to the packaged
    // engine.
    serveFormLibrary(23, {}, nlohmann::json{{"formEngineNodeId", 0}});
    ASSERT_NO_FATAL_FAILURE(fetchLibraries());

    auto result = locate(23);
    ASSERT_TRUE(result.isReady()) << result.getError().value_or("");
    EXPECT_EQ(result.getName(), localName());
    EXPECT_EQ(log->matching("Copying default form engine to " + (engines() / localName()).string()).size(), 1u);
    EXPECT_TRUE(fs::exists(engines() / localName() / Pontrel::FormEnginePackage::manifestName));

    {
        // For this block the device information is null, so the manager cannot name the folder
        // after the app's version and uses "LOCAL". The second request makes a separate copy
        // there, beside the first.
        const PontrelTest::SlotSwap<decltype(Pontrel::slots().Application_getDeviceInfo)> noDevice(
            Pontrel::slots().Application_getDeviceInfo, [](void*) -> void* { return nullptr; });
        auto local = locate(23);
        ASSERT_TRUE(local.isReady()) << local.getError().value_or("");
        EXPECT_EQ(local.getName(), "LOCAL");
        EXPECT_EQ(VelmorTest::readFile((engines() / "LOCAL" / "html" / "form.html").string()), "<html>packaged</html>");
    }
}

TEST_F(FormEnginesLoopbackTest, WithoutThePackagedResourceNothingIsCopied)
{
    // packagedEngine is not called, so the copy has no source. The failure must not leave an empty
    // or half-filled folder behind, which the last two checks establish.
    ASSERT_NO_FATAL_FAILURE(startManager());
    serveFormLibrary(24, {}, nlohmann::json{{"formEngineNodeId", 0}});
    ASSERT_NO_FATAL_FAILURE(fetchLibraries());

    const auto result = locate(24);
    EXPECT_FALSE(result.isReady());
    EXPECT_EQ(result.getError(), "Form html page not found");
    EXPECT_EQ(log->matching("Error copying default form engine").size(), 1u);
    EXPECT_FALSE(fs::exists(engines() / localName()));
    EXPECT_TRUE(enginesListing().empty());
}

TEST_F(FormEnginesLoopbackTest, EightConcurrentRequestsUnpackOneEngineOnce)
{
    ASSERT_NO_FATAL_FAILURE(startManager());
    ASSERT_NO_FATAL_FAILURE(engineLibrary(25, "Inspections.zip", zipOf(engineFiles("<html>i</html>", nlohmann::json{{"version", "5.3.1"}}))));
    // The replacement is a plain function pointer, and a lambda that captures cannot become one.
    // The counter and the original function are therefore static, and the counter is reset in case
    // the test runs again in the same process.
    static std::atomic<int> unpacks{0};
    static decltype(Pontrel::slots().ZipStatics_extract_zip) original = nullptr;
    unpacks = 0;
    const PontrelTest::SlotSwap<decltype(Pontrel::slots().ZipStatics_extract_zip)> counting(
        Pontrel::slots().ZipStatics_extract_zip, [](const char* archive, const char* destination) {
            ++unpacks;
            return original(archive, destination);
        });
    // Set before the threads start, because the replacement calls through it as soon as an engine
    // is unpacked.
    original = counting.original();

    std::vector<std::thread> threads;
    std::atomic<int> ready{0};
    for (int i = 0; i < 8; ++i) {
        // The eight requests overlap, yet each must get a ready engine from a single unpacking, so
        // the ones that come late have to use the result of the first.
        threads.emplace_back([&] { ready += locate(25).isReady() ? 1 : 0; });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    EXPECT_EQ(ready.load(), 8);
    EXPECT_EQ(unpacks.load(), 1);
}

TEST_F(FormEnginesLoopbackTest, AReplacedDocumentWithALaterBinaryTimeIsUnpackedAfresh)
{
    ASSERT_NO_FATAL_FAILURE(startManager());
    ASSERT_NO_FATAL_FAILURE(engineLibrary(26, "Inspections.zip", zipOf(engineFiles("<html>one</html>", nlohmann::json{{"version", "5.3.1"}}))));
    ASSERT_TRUE(locate(26).isReady());

    // One hour ahead of now, so the document's time is later than the folder unpacked a moment
    // ago.
    const long long later = std::chrono::duration_cast<std::chrono::milliseconds>(
                                std::chrono::system_clock::now().time_since_epoch() + std::chrono::hours(1))
                                .count();
    // The id and the title stay the same, so the new engine goes into the same folder; the later
    // time is what marks that folder as out of date.
    indexEngine(5026, "Inspections.zip", later);
    ASSERT_NO_FATAL_FAILURE(download(5026, zipOf(engineFiles("<html>two</html>", nlohmann::json{{"version", "5.3.1"}}))));
    const auto result = locate(26);
    ASSERT_TRUE(result.isReady()) << result.getError().value_or("");
    EXPECT_EQ(log->matching("Form Engine is out of date; deleting and re-extracting").size(), 1u);
    EXPECT_EQ(VelmorTest::readFile(result.getFormHtmlPath()->path()), "<html>two</html>");
}

TEST_F(FormEnginesLoopbackTest, LibrariesDoneRemovesUnusedEngineFoldersOnly)
{
    ASSERT_NO_FATAL_FAILURE(startManager());
    ASSERT_NO_FATAL_FAILURE(engineLibrary(27, "Inspections.zip", zipOf(engineFiles("<html>i</html>", nlohmann::json{{"version", "5.3.1"}}))));
    ASSERT_TRUE(locate(27).isReady());
    // No library uses these three folders. Two must go, while the one with the packaged engine's
    // name stays although nothing refers to it.
    for (const std::string& name : {std::string("Stale"), std::string("Older"), localName()}) {
        fs::create_directories(engines() / name / "html");
    }
    // A plain file among the engine folders must be left alone.
    VelmorTest::writeFile((engines() / "notes.txt").string(), "kept");

    EventBus::raiseEvent(boost::make_shared<SyncEvents::LibrariesDone>());
    // The folders need not be gone when raiseEvent returns, so the test waits for both before it
    // looks at the log and the listing.
    ASSERT_TRUE(VelmorTest::pumpMainLoopUntil(
        [&] { return !fs::exists(engines() / "Stale") && !fs::exists(engines() / "Older"); }, EnginePatience));
    EXPECT_EQ(log->matching("Removing unused form engine 'Stale.zip'").size(), 1u);
    EXPECT_EQ(log->matching("Removing unused form engine 'Older.zip'").size(), 1u);
    // Where the local name falls in the order depends on the app's version, so the expected list
    // is sorted like the listing.
    std::vector<std::string> kept{"Inspections", localName(), "notes.txt"};
    std::sort(kept.begin(), kept.end());
    EXPECT_EQ(enginesListing(), kept);
}

// An entry of repeated letters whose ratio, deflated by libzip, lies just
// above the ratio: a whole ratio plus a fraction of one.
std::pair<std::string, std::string> entryJustOverTheRatio(std::uint64_t ratio)
{
    for (std::size_t length = 40; length < 4000; ++length) {
        const std::string bytes(length, 'a');
        VelmorTest::TempDir folder;
        const fs::path file = fs::path(folder.path().string()) / "probe.zip";
        {
            // The block closes the stream, so the archive is fully written before libzip opens it.
            std::ofstream out(file, std::ios::binary);
            out << zipOf({{"html/fill.txt", bytes}});
        }
        int error = 0;
        zip_t* zip = zip_open(file.c_str(), ZIP_RDONLY, &error);
        zip_stat_t stat;
        zip_stat_init(&stat);
        const bool read = zip && zip_stat_index(zip, 0, 0, &stat) == 0;
        if (zip) {
            zip_discard(zip);
        }
        // For a ratio of 10, 125 bytes deflated to 12 are accepted: 125 is more than 120, and 125
        // / 10 is 12 in whole numbers. 120 bytes would lie on the limit and 133 too far above it.
        // Dividing 125 by 12 in whole numbers gives 10, so a check done that way would let this
        // entry through.
        if (read && stat.size > stat.comp_size * ratio && stat.size / ratio == stat.comp_size) {
            return {"html/fill.txt", bytes};
        }
    }
    ADD_FAILURE() << "no length deflates to just over the ratio " << ratio;
    return {};
}

TEST_F(FormEnginesLoopbackTest, UnverifiedArchivesLeaveNothingInPlaceAndNameTheirCause)
{
    // Written before the manager starts. The ordinary engine has three entries and fits the limit
    // of 4 with one to spare.
    writeSettings({{"FormEngineMaxEntries", "4"}, {"FormEngineMaxCompressionRatio", "10"}});
    ASSERT_NO_FATAL_FAILURE(startManager());
    struct Row {
        std::string what;
        std::string bytes;
        bool alterRecordedDigest;
        std::string cause;
    };
    const std::string good = zipOf(engineFiles("<html></html>", nlohmann::json{{"version", "5.3.1"}}));
    Entries many = engineFiles("<html></html>", nlohmann::json{{"version", "5.3.1"}});
    // Two more files make five entries, one over the limit. The archives below add a single entry
    // and stay at four, so each is refused for its own reason and not for its count.
    many.emplace_back("a.js", "a");
    many.emplace_back("b.js", "b");
    Entries climbing = engineFiles("<html></html>", nlohmann::json{{"version", "5.3.1"}});
    climbing.emplace_back("../evil.txt", "evil");
    Entries reserved = engineFiles("<html></html>", nlohmann::json{{"version", "5.3.1"}});
    // An entry with this name would stand where the manager writes its own manifest when it seals
    // the folder.
    reserved.emplace_back(Pontrel::FormEnginePackage::manifestName, "[]");
    // The manifest's temporary copy, which sealing the folder writes.
    Entries reservedCopy = engineFiles("<html></html>", nlohmann::json{{"version", "5.3.1"}});
    reservedCopy.emplace_back(std::string(Pontrel::FormEnginePackage::manifestName) + ".new", "[]");
    Entries squeezed = engineFiles("<html></html>", nlohmann::json{{"version", "5.3.1"}});
    squeezed.push_back(entryJustOverTheRatio(10));
    // The first row has a sound archive and differs only in the store's record. The last one
    // starts with the signature of a zip file, so it is the reading of the archive that has to
    // fail.
    const std::vector<Row> rows{
        {"changed in store", good, true, "digest differs"},
        {"too many entries", zipOf(many), false, "too many entries"},
        {"climbing entry", zipOf(climbing), false, "outside its folder: ../evil.txt"},
        {"reserved name", zipOf(reserved), false, "reserved name"},
        {"manifest's temporary name", zipOf(reservedCopy), false, "reserved name: .engine-manifest.new"},
        {"just over the ratio", zipOf(squeezed), false, "compressed beyond the ratio limit: html/fill.txt"},
        {"corrupt", "PK\x03\x04 this is no archive", false, "unreadable archive"},
    };
    ASSERT_NO_FATAL_FAILURE(serveEngineLibraries(41, rows.size()));
    std::int64_t id = 40;
    for (const Row& row : rows) {
        ++id;
        // Each row has its own engine name, so its folder check cannot be met or spoiled by
        // another row.
        const std::string name = "Engine" + std::to_string(id);
        indexEngine(id + 5000, name + ".zip");
        ASSERT_NO_FATAL_FAILURE(download(id + 5000, row.bytes));
        if (row.alterRecordedDigest) {
            ASSERT_NO_FATAL_FAILURE(alterRecordedDigest(id + 5000));
        }
        const auto result = locate(id);
        EXPECT_FALSE(result.isReady()) << row.what;
        EXPECT_EQ(result.getError(), "Form engine package failed verification") << row.what;
        EXPECT_NE(verificationCause(result).find(row.cause), std::string::npos) << row.what << ": " << verificationCause(result);
        EXPECT_FALSE(fs::exists(engines() / name)) << row.what;
    }
    // Also finds staging folders that a refused archive left behind, and names each one instead of
    // only counting them.
    for (const std::string& entry : enginesListing()) {
        ADD_FAILURE() << "left in Engines: " << entry;
    }
}

TEST_F(FormEnginesLoopbackTest, AFileChangedInsideAnUnpackedEngineIsRestoredAtTheNextRequest)
{
    ASSERT_NO_FATAL_FAILURE(startManager());
    ASSERT_NO_FATAL_FAILURE(engineLibrary(28, "Inspections.zip", zipOf(engineFiles("<html>i</html>", nlohmann::json{{"version", "5.3.1"}}))));
    ASSERT_TRUE(locate(28).isReady());
    const fs::path script = engines() / "Inspections" / "html" / "js" / "engine.js";
    // A changed file, a removed one and an added one. Each round starts from the engine that the
    // previous request restored, so every kind of damage has to be noticed by itself.
    for (const auto& damage : {std::function<void()>([&] { VelmorTest::writeFile(script.string(), "stealTheSession()"); }),
                               std::function<void()>([&] { fs::remove(script); }),
                               std::function<void()>([&] { VelmorTest::writeFile((script.parent_path() / "extra.js").string(), "x"); })}) {
        damage();
        const auto result = locate(28);
        ASSERT_TRUE(result.isReady()) << result.getError().value_or("");
        EXPECT_EQ(VelmorTest::readFile(script.string()), "function run() {}");
        EXPECT_FALSE(fs::exists(script.parent_path() / "extra.js"));
    }
}

TEST_F(FormEnginesLoopbackTest, APinnedDigestAdmitsAnArchiveWhoseRecordedDigestDiffers)
{
    const std::string bytes = zipOf(engineFiles("<html>p</html>", nlohmann::json{{"version", "5.3.1"}}));
    ASSERT_NO_FATAL_FAILURE(startManager());
    ASSERT_NO_FATAL_FAILURE(engineLibrary(29, "Pinned.zip", bytes));
    ASSERT_NO_FATAL_FAILURE(alterRecordedDigest(5029));
    // Shows that the altered record alone gets the archive refused, so the success below can come
    // only from the pinned digest.
    ASSERT_FALSE(locate(29).isReady());

    // The setting is a list separated by commas, and the matching digest comes second, after a
    // space. It is written while the manager runs and must count at the next request, without
    // another download.
    writeSettings({{"FormEnginePinnedSha256", "0000, " + sha256Hex(bytes)}});
    const auto result = locate(29);
    EXPECT_TRUE(result.isReady()) << result.getError().value_or("") << " " << verificationCause(result);
}

TEST_F(FormEnginesLoopbackTest, AMissingLinkBeforeTheEngineDocumentNamesItself)
{
    packagedEngine();
    ASSERT_NO_FATAL_FAILURE(startManager());
    // Library 61 names document 5061, which is served by no one and not indexed, so the chain
    // breaks at its last link.
    ASSERT_NO_FATAL_FAILURE(serveEngineLibraries(61, 1));
    const auto synced = [&](std::int64_t id) {
        return manager->isFormEngineSynced(std::make_shared<Pontrel::NodeID>(PontrelTest::boxOf(library(id))));
    };

    EXPECT_EQ(locate(61).getError(), "Form Engine not available") << "the engine document is not indexed";
    EXPECT_FALSE(synced(61));
    // Library 62 was not served, so the chain already breaks at the library's own record.
    EXPECT_EQ(locate(62).getError(), "Could not get form configuration") << "a library not synchronised";
    EXPECT_FALSE(synced(62));

    // Comes last, because without the store the same library 61 stops at the first link and gives
    // a different error than before.
    closeStore();
    EXPECT_EQ(locate(61).getError(), "Could not get datastore");
    EXPECT_FALSE(synced(61));
    // One line for each of the three locate calls; asking whether an engine is synced logs no such
    // failure.
    EXPECT_EQ(log->matching("Form engine preparation failed: ").size(), 3u);
    EXPECT_FALSE(fs::exists(engines() / localName())) << "no fallback for a missing link";
}
