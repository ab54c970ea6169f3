// The form library item over a login to the loopback server: the real forms
// source, node index, encrypted store, download queue and engines manager,
// the packaged engine in a scratch resource folder, and the form item
// factory installed so that new instances come back as form instances.

#include "Pontrel/ModelExtensions/Forms/FormEngineValueTypes.h"
#include "Pontrel/ModelExtensions/Forms/FormEnginesManager.h"
#include "Pontrel/ModelExtensions/Forms/FormInstance.h"
#include "Pontrel/ModelExtensions/Forms/FormLibrary.h"
#include "Pontrel/ModelExtensions/Forms/FormNodeItem.h"
#include "Pontrel/ModelExtensions/Forms/tests/FormsBridgeLoopbackTest.h"
#include "Pontrel/application/ApplicationServices.h"
#include "Pontrel/application/BridgeEventBus.h"
#include "Pontrel/application/InteropInit.h"
#include "Pontrel/application/Managers.h"
#include "Pontrel/application/Nodes.h"
#include "Pontrel/application/SubscriptionsEx.h"
#include "Pontrel/generated/Wrappers/Config.h"
#include "Pontrel/generated/Wrappers/Events_nodes.h"
#include "Pontrel/generated/Wrappers/Nodes.h"
#include "Pontrel/tests/BridgeTestSupport.h"

#include "Keldar/Data/DownloadQueue.h"
#include "Keldar/Data/NodeData/NodeDataFactory.h"
#include "Keldar/Data/NodeData/NodeData.h"
#include "Keldar/Data/NodeData/NodeDataHandle.h"
#include "Keldar/Data/NodeData/NodeDataInfo.h"
#include "Keldar/Data/NodeFactory.h"
#include "Keldar/Security/AuditLogQueue.h"
#include "OSX/VelmorDocsOSX/PlatformOSX/Network/tests/FormsSourceLoopbackTest.h"
#include "TestSupport/Loopback/AuditLogModel.h"
#include "TestSupport/Loopback/BrowseModel.h"
#include "TestSupport/LogCapture.h"
#include "TestSupport/TestSupport.h"

#include "Halvik/Util/BaseError.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <thread>

namespace {

namespace fs = std::filesystem;
// The limit given to most waits on promises, downloads and server requests. The waits for submenus
// and for sibling libraries pass none and use the helper's default.
constexpr std::chrono::seconds LibraryPatience{60};
// The schema document that serveLibrary gives its libraries. Tests that need a different one count
// on from it, such as 902 for library 62 and 906 for library 67.
constexpr std::int64_t SchemaDocument = 901;

// Gives the permission bits as four octal digits. The mask drops the file type, so a regular file
// with mode 0100600 reads as "0600"; a path that can't be examined reads as "missing", which fails
// a comparison legibly.
std::string libraryPermissionsOf(const std::string& path)
{
    // The struct keyword is needed, because the function of the same name hides the type.
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) {
        return "missing";
    }
    char text[8];
    std::snprintf(text, sizeof text, "%04o", info.st_mode & 07777);
    return text;
}

// Prefers the error's message and falls back to its description. A promise without an error gives
// "none", so a test expecting a rejection fails with readable text instead of dereferencing
// nothing.
std::string promiseErrorText(const Halvik::ErrorValue& error)
{
    return error ? Halvik::errorMessage(error).value_or(Halvik::errorDescription(error)) : std::string("none");
}

Pontrel::FormEngineSearchRequest searchFor(const std::string& term)
{
    Pontrel::FormEngineSearchRequest request;
    request.setSearchTerm(term);
    return request;
}

// Settled on whatever thread, while the main loop turns.
template <class T>
bool settles(const Halvik::PromisePtr<T>& promise)
{
    // Rejection ends the wait just as fulfilment does. A true result therefore says only that the
    // promise is no longer pending, and callers go on to check its state or error.
    return VelmorTest::pumpMainLoopUntil([&] { return promise->state() != Halvik::PromiseState::pending; },
                                         LibraryPatience);
}

// Tests call startLibrary first, then serve libraries and documents, and then make items with
// libraryItem. The order matters: serving and downloading work on the store that the login opens,
// and an item reads its configuration from there. The constructor sets up the packaged engine
// before any of this, in a folder named by an environment variable that the destructor clears
// again.
class FormLibraryLoopbackTest : public VelmorTest::FormResourcesLoopbackTest {
protected:
    FormLibraryLoopbackTest()
    {
        Pontrel::InteropInit::load();
        ::setenv("VELMOR_RESOURCE_DIR", resources.path().string().c_str(), 1);
        VelmorTest::writeFile(resources.path() / "Info.json", "{}");
        boost::filesystem::create_directories(resources.path() / "FormEngine" / "html");
        VelmorTest::writeFile(resources.path() / "FormEngine" / "html" / "form.html", "<html>packaged</html>");
        // The same constant is what the engine folder test expects to read back through the
        // library.
        VelmorTest::writeFile(resources.path() / "FormEngine" / "versionMetadata.json", VersionRecord);
    }

    ~FormLibraryLoopbackTest() override
    {
        // The factory is static state of NodeItem and would outlive this fixture. Left installed,
        // it would also serve the test that starts without one, which would then get its form
        // instance after all.
        Pontrel::NodeItem::setNodeItemFactory(nullptr);
        log.reset();
        ::unsetenv("VELMOR_RESOURCE_DIR");
    }

    void startLibrary(bool withFactory = true)
    {
        // A fatal assertion returns only from the function it stands in. This wrapper makes the
        // calling function stop too, which is why helpers containing such assertions are called
        // through it.
        ASSERT_NO_FATAL_FAILURE(start());
        // The login's session is the application's server, as after a sign-in.
        app.setServer(session);
        // Capturing starts after the login, so the tests' exact counts of log lines don't include
        // what the login wrote.
        log = std::make_unique<VelmorTest::HalvikLogCapture>();
        if (withFactory) {
            Pontrel::FormItemFactory::install();
        }
    }

    // A library with its documents below folder 800, the packaged engine
    // and, unless told otherwise, a schema document on the device.
    void serveLibrary(std::int64_t id, nlohmann::json configuration, bool withSchema = true)
    {
        // Both IDs are written over whatever the caller passed. A test that needs another engine
        // or schema document calls serveResourceLibrary itself, as those for libraries 52, 62 and
        // 67 do.
        configuration["formEngineNodeId"] = 0;
        configuration["formSchemaNodeId"] = SchemaDocument;
        ASSERT_NO_FATAL_FAILURE(serveResourceLibrary(id, {{"formsConfiguration", configuration}}));
        if (withSchema) {
            ASSERT_NO_FATAL_FAILURE(downloadDocument(SchemaDocument, R"({"schema": 1})"));
        }
    }

    // Indexed (at the channel path, when given), served and downloaded.
    void downloadDocument(std::int64_t value, const std::string& bytes, const std::string& channelPath = "")
    {
        // The document must be in the index before its node can be looked up, and its bytes must
        // be at the server before the download is queued.
        const NodeIDPtr id = indexDocument(value, channelPath);
        files.setDocument(value, bytes);
        const NodePtr found = store->getNodeFactory()->getNode(id);
        ASSERT_TRUE(found);
        const boost::shared_ptr<DownloadQueue> queue = store->getDownloadQueue();
        // The lambda holds copies of its pointers, so it doesn't depend on this function's locals
        // when the worker thread runs it.
        WorkQueue::sharedInstance().performOnMainWorkerThread(
            [id, queue, found] { queue->queueDownloadFor(id, RequestPriority::Normal, found, true); });
        // Identifies the data by content, so the wait below can't be satisfied by other bytes
        // stored for the same document.
        const std::string digest = VelmorTest::FileDownloadModel::sha1Hex(bytes);
        ASSERT_TRUE(VelmorTest::pumpMainLoopUntil(
            [&] {
                // Looked up afresh on each turn, so the check sees the node as the download leaves
                // it and not as it was when queued.
                const NodePtr node = store->getNodeFactory()->getNode(id);
                const NodeDataInfoPtr info
                    = node ? store->getNodeDataFactory()->getNodeDataInfoIfFileAndDataExist(node) : NodeDataInfoPtr();
                // Both conditions count: the queue must have let go of the document, and the
                // stored data must carry the expected hash. A missing node or missing data gives
                // no info and just keeps the wait going.
                return !queue->isQueued(id) && info && info->getDataHash() == digest;
            },
            LibraryPatience));
    }

    static std::shared_ptr<Pontrel::NodeID> wrapped(const NodeIDPtr& id)
    {
        return std::make_shared<Pontrel::NodeID>(PontrelTest::boxOf(id));
    }

    // The item has no parent, so it can't find sibling libraries; the test for those goes through
    // the libraries root instead. Subscribing here gives the refresh tests an item that already
    // listens for changes to its folders and its schema document.
    std::shared_ptr<Pontrel::FormLibrary> libraryItem(std::int64_t id)
    {
        const auto item = Pontrel::NodeItem::construct<Pontrel::FormLibrary>(wrapped(library(id)), nullptr);
        item->subscribeToEvents();
        return item;
    }

    // Hands back the work's result, so the call lasts until the work is done. That is what lets
    // callers pass lambdas that capture their locals by reference.
    template <class F>
    auto offMain(F&& work)
    {
        return PontrelFormsTest::offMain(std::forward<F>(work), LibraryPatience);
    }

    fs::path engines() const { return fs::path(Pontrel::DataPaths::getFormEnginesPath().path()); }

    static constexpr const char* VersionRecord = R"({"version":"5.4"})";
    VelmorTest::TempDir resources;
    std::unique_ptr<VelmorTest::HalvikLogCapture> log;
};

} // namespace

// Covers an item that outlives its store: the same object is asked before and after closing, and
// must answer without throwing.
TEST_F(FormLibraryLoopbackTest, WithoutADataStoreEachOperationGivesItsNeutralAnswer)
{
    ASSERT_NO_FATAL_FAILURE(startLibrary());
    // These flags are switched on so that a later false can come only from the closed store and
    // not from the configuration.
    ASSERT_NO_FATAL_FAILURE(serveLibrary(51, {{"useDraftsFolder", true}, {"allowServerSubmit", true}, {"readonly", true}}));
    const auto item = libraryItem(51);
    ASSERT_TRUE(item->usesDraftsFolder()) << "the library answers while the store is open";
    ASSERT_TRUE(item->readonly());

    closeStore();
    const std::vector<std::pair<const char*, bool>> flags{
        {"hasNewDrafts", item->hasNewDrafts()},           {"schemaIsConfigured", item->schemaIsConfigured()},
        {"schemaIsAvailable", item->schemaIsAvailable()}, {"usesDraftsFolder", item->usesDraftsFolder()},
        {"shouldSyncDrafts", item->shouldSyncDrafts()},   {"allowsServerSubmit", item->allowsServerSubmit()},
        {"alwaysStartBlank", item->alwaysStartBlank()},   {"shouldShowLibrarySubmenu", item->shouldShowLibrarySubmenu()},
        {"readonly", item->readonly()},                   {"isFormEngineSynced", item->isFormEngineSynced()},
    };
    for (const auto& [name, value] : flags) {
        EXPECT_FALSE(value) << name;
    }
    // The neutral answer depends on the return type: loaded data carries an error text, a URL is
    // none, and the configuration, search and instances are null.
    EXPECT_EQ(item->schema().error, "DataStore was not available");
    EXPECT_EQ(item->loadResourceAsString("logo.png").error, "DataStore was not available");
    EXPECT_EQ(item->getResourceURL("logo.png"), std::nullopt);
    EXPECT_EQ(item->getFormsConfiguration(), nullptr);
    EXPECT_EQ(item->serverSearch(searchFor("x")), nullptr);
    EXPECT_EQ(item->findLinkedFormInstance("u-1"), nullptr);
    EXPECT_EQ(item->makeLinkedFormInstance(nullptr, "{}"), nullptr);
    // Operations that return a promise give a real one that is rejected, not a null pointer, so
    // callers can handle this failure like any other.
    for (const auto& made : {item->makeNewDraftOrFindExisting(false), item->makeSearchForm()}) {
        ASSERT_TRUE(settles(made));
        EXPECT_EQ(promiseErrorText(made->error()), "No forms source");
    }
}

// Library 52 lacks both its schema and its engine, and library 62 lacks only the engine. That 52
// is rejected for its schema shows which check comes first; 62 passes that check and is rejected
// for the engine.
TEST_F(FormLibraryLoopbackTest, ReadinessAsksForTheSchemaFirstThenTheEngine)
{
    ASSERT_NO_FATAL_FAILURE(startLibrary());
    // Two libraries of one engine document, whose download is held at the
    // server; only the second has its schema document on the device.
    ASSERT_NO_FATAL_FAILURE(serveResourceLibrary(
        52, {{"formsConfiguration", {{"formEngineNodeId", 5052}, {"formSchemaNodeId", SchemaDocument}}}}));
    ASSERT_NO_FATAL_FAILURE(serveResourceLibrary(
        62, {{"formsConfiguration", {{"formEngineNodeId", 5052}, {"formSchemaNodeId", SchemaDocument + 1}}}}));
    ASSERT_NO_FATAL_FAILURE(downloadDocument(SchemaDocument + 1, "{}"));
    const NodeIDPtr engine = indexDocument(5052);
    files.setDocument(5052, "not yet");
    // Closed only once document 902 has arrived, as its download would otherwise be held too. From
    // here on the engine's download gets no answer.
    files.closeGate();
    const NodePtr engineNode = store->getNodeFactory()->getNode(engine);
    ASSERT_TRUE(engineNode);
    const boost::shared_ptr<DownloadQueue> queue = store->getDownloadQueue();
    WorkQueue::sharedInstance().performOnMainWorkerThread(
        [engine, queue, engineNode] { queue->queueDownloadFor(engine, RequestPriority::Normal, engineNode, true); });
    // Makes sure the engine's request has reached the server, so the checks below run while the
    // download is really under way.
    ASSERT_TRUE(files.waitForHeldAnswer());

    const std::vector<std::pair<std::int64_t, std::string>> rows{{52, "Schema Unavailable"}, {62, "FormEngine Not Synced"}};
    for (const auto& [id, rejection] : rows) {
        const auto item = libraryItem(id);
        EXPECT_FALSE(item->isFormEngineSynced());
        const auto ready = item->checkFormIsReady();
        // Nothing turns the main loop between the call and this check, so the promise has to be
        // rejected by the time it is returned.
        ASSERT_EQ(ready->state(), Halvik::PromiseState::rejected) << "settled at once: " << rejection;
        EXPECT_EQ(promiseErrorText(ready->error()), rejection);
        try {
            // The error has to be rethrown for its type to be seen. The empty handler is the
            // passing case; any other type lands in the second one and fails the test.
            std::rethrow_exception(ready->error());
        } catch (const Pontrel::FormEngineError&) {
        } catch (...) {
            ADD_FAILURE() << rejection << " is a FormEngineError";
        }
    }
    const Pontrel::DataOrError schema = offMain([&] { return libraryItem(62)->schema(); });
    EXPECT_EQ(schema.data, "{}");
    EXPECT_EQ(schema.error, "");
    const Pontrel::DataOrError none = offMain([&] { return libraryItem(52)->schema(); });
    // The schema's own reason is more precise than the "Schema Unavailable" that the readiness
    // check gives for the same library.
    EXPECT_EQ(none.error, "The specified form definition document is not available.");
    EXPECT_TRUE(log->matching("Unexpected error loading schema").empty()) << "a schema not found is no error line";
}

// Two requests with the same argument must give two separate drafts, each with its own audit
// entry, and every draft must point back to the library item that made it.
TEST_F(FormLibraryLoopbackTest, NewDraftsAreLocalInstancesOfTheLibraryEachAuditedAtTheServer)
{
    VelmorTest::AuditLogModel audits{server, model};
    // Saved before the login, so that the session starts with audit logging allowed; the entries
    // counted below depend on it.
    config->saveSecurityPolicy(SecurityPolicy::make(JsonWrapper::make(std::string(
                                   R"({"ServerPolicy": true, "allowCachedCredentials": true, "allowWebsockets": false, )"
                                   R"("allowDeviceEncryption": true, "allowAuditLogging": true})"))),
                               "");
    ASSERT_NO_FATAL_FAILURE(startLibrary());
    ASSERT_NO_FATAL_FAILURE(serveLibrary(53, nlohmann::json::object()));
    const auto item = libraryItem(53);

    std::vector<std::shared_ptr<Pontrel::FormInstance>> drafts;
    for (int i = 0; i < 2; ++i) {
        const auto made = item->makeNewDraftOrFindExisting(true);
        ASSERT_TRUE(settles(made));
        ASSERT_EQ(made->state(), Halvik::PromiseState::fulfilled) << promiseErrorText(made->error());
        drafts.push_back(made->getValue());
    }
    for (const auto& draft : drafts) {
        ASSERT_TRUE(draft);
        // Instances made on the device have negative IDs, in contrast to the positive ones of
        // documents held at the server.
        EXPECT_LT(draft->nodeID()->getValue(), 0);
        EXPECT_EQ(draft->form(), item);
    }
    EXPECT_NE(drafts[0]->nodeID()->getValue(), drafts[1]->nodeID()->getValue());

    // Counts only the entries for new forms, since others may arrive in the same log. An entry
    // without an action type takes the empty default and isn't counted.
    const auto newEntries = [&] {
        std::size_t count = 0;
        for (const std::string& entry : audits.entries()) {
            count += nlohmann::json::parse(entry).value("actionType", "") == "form_new" ? 1 : 0;
        }
        return count;
    };
    const AuditLogQueuePtr auditQueue = store->getAuditLogQueue();
    ASSERT_TRUE(VelmorTest::pumpMainLoopUntil(
        [&] {
            // Repeated on each turn of the wait, so entries written after an earlier turn are
            // still closed off and sent.
            auditQueue->cycleLog();
            auditQueue->sendQueue();
            return newEntries() >= 2;
        },
        LibraryPatience))
        << audits.posts() << " posts: " << nlohmann::json(audits.entries()).dump();
    // The wait ends at two or more; this exact check catches an entry sent twice.
    EXPECT_EQ(newEntries(), 2u);

    // Made after the audit count, so whatever a search form might log can't disturb it.
    const auto search = item->makeSearchForm();
    ASSERT_TRUE(settles(search));
    ASSERT_EQ(search->state(), Halvik::PromiseState::fulfilled) << promiseErrorText(search->error());
    EXPECT_EQ(search->getValue()->form(), item);
}

// Here startLibrary leaves the factory out. The draft then can't come back as a form instance, and
// the failure must show both as a rejected promise and as exactly one log line.
TEST_F(FormLibraryLoopbackTest, WithoutTheFactoryANewDraftIsNoFormInstance)
{
    ASSERT_NO_FATAL_FAILURE(startLibrary(false));
    ASSERT_NO_FATAL_FAILURE(serveLibrary(54, nlohmann::json::object()));
    const auto made = libraryItem(54)->makeNewDraftOrFindExisting(true);
    ASSERT_TRUE(settles(made));
    EXPECT_EQ(promiseErrorText(made->error()), "Could not create new NodeItem");
    EXPECT_EQ(log->matching("Unexpected error in makeNewDraftOrFindExisting").size(), 1u);
}

TEST_F(FormLibraryLoopbackTest, LinkedInstancesPreferTheServersAndNeedTheirLibraryOnTheDevice)
{
    ASSERT_NO_FATAL_FAILURE(startLibrary());
    ASSERT_NO_FATAL_FAILURE(serveLibrary(55, nlohmann::json::object()));
    const auto item = libraryItem(55);
    // Zero stands for the library itself, as does its own ID. Any other ID has to be looked for
    // under the parent, and this item has none.
    EXPECT_EQ(item->findFormLibrary(0), item);
    EXPECT_EQ(item->findFormLibrary(55), item);
    EXPECT_EQ(item->findFormLibrary(56), nullptr) << "no parent, no siblings";

    // Two instances share one uuid: -4 is local, and 77 is the server's. Finding 77 shows the
    // preference, even though the local one was indexed first.
    indexInstance(-4, {{"formLibraryId", "55"}, {"uuid", "u-1"}});
    indexInstance(77, {{"formLibraryId", "55"}, {"uuid", "u-1"}});
    const auto linked = item->findLinkedFormInstance("u-1");
    ASSERT_TRUE(linked);
    EXPECT_EQ(linked->nodeID()->getValue(), 77);
    EXPECT_EQ(linked->parent(), item);
    EXPECT_EQ(item->findLinkedFormInstance("u-unknown"), nullptr);

    // The new instance's data names library 999, which isn't on the device. The result is null and
    // one log line gives the missing ID, although the instance it is linked from belongs to a
    // library that is present.
    const auto elsewhere = item->makeLinkedFormInstance(linked, R"({"formLibraryId": "999", "uuid": "u-2"})");
    EXPECT_EQ(elsewhere, nullptr);
    EXPECT_EQ(log->matching("Tried to create linked form instance to a FormLibrary that isn't present on this device - "
                            "formLibraryId: 999")
                  .size(),
              1u);
}

TEST_F(FormLibraryLoopbackTest, AServerSearchAsksForFormsOfTheLibrary)
{
    VelmorTest::BrowseModel browse{server, model};
    browse.setListing("Search", {VelmorTest::BrowseModel::document(61, "Found", 3)});
    ASSERT_NO_FATAL_FAILURE(startLibrary());
    ASSERT_NO_FATAL_FAILURE(serveLibrary(57, nlohmann::json::object()));
    const auto item = libraryItem(57);

    // Gives an item at once, before any answer from the server; its children are the search
    // results.
    const auto found = item->serverSearch(searchFor("pump"));
    ASSERT_TRUE(found);
    EXPECT_EQ(found->parent(), item);
    // Called for its effect: asking for the children is what sends the request. The returned list
    // is ignored, because the test looks only at the body the server received.
    found->children();
    ASSERT_TRUE(VelmorTest::pumpMainLoopUntil([&] { return !browse.searchBodies().empty(); }, LibraryPatience));
    const nlohmann::json body = nlohmann::json::parse(browse.searchBodies().front());
    EXPECT_EQ(body["searchType"], "FORM") << body.dump();
    EXPECT_EQ(body["formLibraryId"], 57) << body.dump();
    EXPECT_EQ(body["searchTerm"], "pump") << body.dump();
}

TEST_F(FormLibraryLoopbackTest, EngineFolderNamesAreReadOnlyFromInsideTheEngineFolder)
{
    ASSERT_NO_FATAL_FAILURE(startLibrary());
    ASSERT_NO_FATAL_FAILURE(serveLibrary(58, nlohmann::json::object()));
    const auto item = libraryItem(58);

    // This name leaves the html folder but stays inside the engine folder, so it is allowed.
    // Climbing is judged by where a name ends up, not by whether it contains "..".
    const Pontrel::DataOrError version = offMain([&] { return item->loadResourceAsString("../versionMetadata.json"); });
    EXPECT_EQ(version.data, VersionRecord);
    EXPECT_EQ(version.error, "");

    // Files just above the engine folder, where a climbing name would land.
    for (const char* planted : {"x", "y"}) {
        VelmorTest::writeFile((engines() / planted).string(), std::string("secret ") + planted);
    }
    // Each name climbs in its own way. The first, taken from html, goes up to the engine folder,
    // into x and back, then up once more, and so ends at the planted y. The others use doubled
    // slashes, backslashes or no file name at all.
    for (const std::string name : {"../x/../../y", "../html/..//..//x", "..//x", "../html/..\\..\\x", "../"}) {
        const Pontrel::DataOrError read = offMain([&] { return item->loadResourceAsString(name); });
        EXPECT_EQ(read.data.find("secret"), std::string::npos) << name;
        // Searching backwards from position 0 can match only at the start, so this checks the
        // beginning of the error and leaves the rest of its text open.
        EXPECT_EQ(read.error.rfind("Unexpected exception attemping to load resource with filename: " + name + ", error: ", 0),
                  0u)
            << name << ": " << read.error;
        EXPECT_FALSE(log->matching("VelmorForms does not support relative file references using ../ the supplied path was: "
                                   + name)
                         .empty())
            << name;
    }
}

TEST_F(FormLibraryLoopbackTest, ResourcesComeFromTheLibraryAndTheirPlainCopiesGoWithTheItem)
{
    ASSERT_NO_FATAL_FAILURE(startLibrary());
    ASSERT_NO_FATAL_FAILURE(serveLibrary(59, nlohmann::json::object()));
    ASSERT_NO_FATAL_FAILURE(downloadDocument(820, "body{}", "/Library folder/styles.css"));
    // An empty file on the device isn't returned as empty data. It gives an error of its own,
    // different from the one for a name the library doesn't have.
    ASSERT_NO_FATAL_FAILURE(downloadDocument(821, "", "/Library folder/empty.css"));
    auto item = libraryItem(59);

    struct Row {
        std::string name;
        std::string data;
        std::string error;
    };
    const std::vector<Row> rows{
        {"styles.css", "body{}", ""},
        {"missing.js", "", "Could not find resource with filename: missing.js"},
        {"empty.css", "", "The resource empty.css is not available."},
    };
    for (const Row& row : rows) {
        const Pontrel::DataOrError read = offMain([&] { return item->loadResourceAsString(row.name); });
        EXPECT_EQ(read.data, row.data) << row.name;
        EXPECT_EQ(read.error, row.error) << row.name;
    }
    EXPECT_TRUE(log->matching("missing.js").empty()) << "a missing resource is no log line";

    std::vector<std::string> copies;
    for (int i = 0; i < 2; ++i) {
        // Each call writes a new plain copy, so asking twice for one file must give two different
        // paths.
        const std::optional<std::string> url = offMain([&] { return item->getResourceURL("styles.css"); });
        ASSERT_TRUE(url);
        ASSERT_EQ(url->rfind("file://", 0), 0u) << *url;
        copies.push_back(url->substr(7));
    }
    EXPECT_NE(copies[0], copies[1]);
    for (const std::string& copy : copies) {
        EXPECT_EQ(VelmorTest::readFile(copy), "body{}");
        // Only the owner may read or write the copy, since it holds a stored document as plain
        // text.
        EXPECT_EQ(libraryPermissionsOf(copy), "0600") << copy;
    }
    EXPECT_EQ(offMain([&] { return item->getResourceURL("missing.js"); }), std::nullopt);
    // A missing resource is logged when a URL is asked for, though the same miss wasn't logged
    // when loading it as a string above.
    EXPECT_EQ(log->matching("Could not find resource with filename: missing.js").size(), 1u);

    // Drops the test's reference, the last one, so the item is destroyed here and must delete its
    // copies. The variable isn't const for this reason.
    item.reset();
    for (const std::string& copy : copies) {
        EXPECT_FALSE(fs::exists(copy)) << copy;
    }
}

TEST_F(FormLibraryLoopbackTest, OneFolderForDraftsAndSubmissionsIsOneSubscriptionThatRefreshesTheSubmenus)
{
    ASSERT_NO_FATAL_FAILURE(startLibrary());
    ASSERT_NO_FATAL_FAILURE(serveLibrary(60, {{"useDraftsFolder", true}, {"allowServerSubmit", true},
                                              {"formDraftFolderId", 700}, {"formSubmissionFolderId", 700}}));
    const auto item = libraryItem(60);
    ASSERT_TRUE(item->subscribed);
    ASSERT_TRUE(item->submissionFolderId);
    EXPECT_EQ(item->submissionFolderId->getValue(), 700);
    // With folder 700 configured for both uses, the item keeps it once, as the submission folder.
    // Keeping it twice would mean two subscriptions and two refreshes for each change.
    EXPECT_EQ(item->draftFolderId, nullptr) << "the draft folder is the submission folder";
    Pontrel::NodeItem::List submenus;
    // The submenus may not be there on the first request, so the children are asked for again on
    // every turn until some appear.
    ASSERT_TRUE(VelmorTest::pumpMainLoopUntil([&] {
        submenus = item->children();
        return !submenus.empty();
    }));

    // Invalidations seen about the library and its submenus, in order.
    std::mutex seenMutex;
    // Guarded by seenMutex, as handlers may append from another thread while the test reads. Each
    // entry is the hash code of the node that was invalidated.
    std::vector<std::int64_t> seen;
    Pontrel::SubscriptionsEx watching;
    const auto bus = Pontrel::getApp()->eventBus;
    std::vector<std::shared_ptr<Pontrel::NodeID>> watched{item->nodeID()};
    for (const auto& submenu : submenus) {
        watched.push_back(submenu->nodeID());
    }
    for (const auto& id : watched) {
        watching.subscribeAboutObject(bus->nodeInvalidatedChildren(), id,
                                      [&, value = id->getHashCode()](const std::shared_ptr<Pontrel::NodeInvalidatedChildren>&) {
                                          std::lock_guard<std::mutex> hold(seenMutex);
                                          seen.push_back(value);
                                      });
    }
    const auto seenNow = [&] {
        std::lock_guard<std::mutex> hold(seenMutex);
        return seen;
    };

    wrapped(NodeID::makeChannelNodeID(700))->sendInvalidatedChildren();
    ASSERT_TRUE(VelmorTest::pumpMainLoopUntil([&] { return seenNow().size() >= watched.size(); }, LibraryPatience));
    // The wait ends as soon as enough events have come. Draining the queues lets any surplus ones
    // arrive too, so that the exact count below can catch them.
    ASSERT_TRUE(VelmorTest::drainNamedQueues());
    const auto order = seenNow();
    ASSERT_EQ(order.size(), watched.size()) << "one subscription, one refresh of each";
    EXPECT_EQ(std::count(order.begin(), order.end(), item->nodeID()->getHashCode()), 1);

    item->subscribeToFormLibraryNodesEvents();
    // Folder 701 is announced before 700, so a wrong reaction to it would already be counted when
    // the expected events arrive. With three submenus, for example, four nodes are watched, and
    // the total must go from 4 to 8.
    wrapped(NodeID::makeChannelNodeID(701))->sendInvalidatedChildren();
    wrapped(NodeID::makeChannelNodeID(700))->sendInvalidatedChildren();
    ASSERT_TRUE(VelmorTest::pumpMainLoopUntil([&] { return seenNow().size() >= 2 * watched.size(); }, LibraryPatience));
    ASSERT_TRUE(VelmorTest::drainNamedQueues());
    EXPECT_EQ(seenNow().size(), 2 * watched.size()) << "a second call subscribes nothing; another folder is ignored";
    // Ends the subscriptions while the locals their handlers refer to still exist.
    watching.unsubscribeAll();
}

TEST_F(FormLibraryLoopbackTest, ALibraryFindsItsSiblingsUnderTheLibrariesRoot)
{
    ASSERT_NO_FATAL_FAILURE(startLibrary());
    ASSERT_NO_FATAL_FAILURE(serveLibrary(63, nlohmann::json::object()));
    // No second download is needed: both libraries use the same schema document, which library 63
    // has already brought to the device.
    ASSERT_NO_FATAL_FAILURE(serveLibrary(64, nlohmann::json::object(), false));
    const auto rootNode = Pontrel::Nodes::getLibraryRoot();
    ASSERT_TRUE(rootNode);
    const auto root = Pontrel::NodeItem::create(rootNode->getID(), nullptr);
    std::vector<std::shared_ptr<Pontrel::FormLibrary>> libraries;
    ASSERT_TRUE(VelmorTest::pumpMainLoopUntil([&] {
        // The condition runs many times, so the list starts empty on each turn; otherwise the same
        // libraries would add up and satisfy the count too early.
        libraries.clear();
        for (const auto& child : root->children()) {
            if (auto library = std::dynamic_pointer_cast<Pontrel::FormLibrary>(child)) {
                libraries.push_back(library);
            }
        }
        return libraries.size() >= 2;
    }));
    const auto first = libraries.front();
    // The last library is chosen so that the search has to pass all the others before it matches.
    // With two libraries, the successful search logs two lines and the failing one for 999 logs
    // two more, which makes four.
    const std::int64_t other = libraries.back()->nodeID()->getValue();
    // The list may be generated again meanwhile (the second library's
    // arrival), with new objects for the same nodes: the node decides.
    const auto found = first->findFormLibrary(other);
    ASSERT_TRUE(found);
    EXPECT_EQ(found->nodeID()->getValue(), other);
    EXPECT_EQ(first->findFormLibrary(999), nullptr);
    // Every library under the parent (this one too) is examined and logged,
    // up to the match and, without one, all of them.
    EXPECT_EQ(log->matching("found library: ").size(), 2 * libraries.size());
    // Logged once in the search that found it and once in the search for 999.
    EXPECT_EQ(log->matching("found library: " + libraries.back()->title() + " id: " + std::to_string(other)).size(), 2u);
}

TEST_F(FormLibraryLoopbackTest, TheSchemaDocumentArrivingRefreshesTheLibrary)
{
    ASSERT_NO_FATAL_FAILURE(startLibrary());
    ASSERT_NO_FATAL_FAILURE(serveLibrary(65, nlohmann::json::object(), false));
    // Known to the index, its data not yet on the device.
    const NodeIDPtr schemaDocument = indexDocument(SchemaDocument);
    files.setDocument(SchemaDocument, R"({"schema": 2})");
    const auto item = libraryItem(65);
    ASSERT_TRUE(item->subscribed);

    std::atomic<int> refreshes{0};
    Pontrel::SubscriptionsEx watching;
    watching.subscribeAboutObject(Pontrel::getApp()->eventBus->nodeInvalidatedChildren(), item->nodeID(),
                                  [&](const std::shared_ptr<Pontrel::NodeInvalidatedChildren>&) { ++refreshes; });
    // Lets refreshes caused by the setup arrive first, so that they fall into the starting count
    // and not into the one being tested.
    ASSERT_TRUE(VelmorTest::drainNamedQueues());
    const int before = refreshes.load();

    // The document's data held open, as a reader of it holds it: asking
    // fetches it, and the core tells its arrival to those who hold it.
    const NodePtr found = store->getNodeFactory()->getNode(schemaDocument);
    ASSERT_TRUE(found);
    const NodeDataHandlePtr held = store->getNodeDataFactory()->getNodeData(*found);
    ASSERT_TRUE(held && held->getData());
    // Waits for the refresh and for the file, since either could be seen before the other and the
    // schema is read right afterwards.
    ASSERT_TRUE(VelmorTest::pumpMainLoopUntil(
        [&] { return refreshes.load() > before && held->getData()->isFilePresent(); }, LibraryPatience))
        << refreshes.load() << " refreshes";
    const Pontrel::DataOrError schema = offMain([&] { return item->schema(); });
    EXPECT_EQ(schema.data, R"({"schema": 2})");
    EXPECT_EQ(schema.error, "");
    ASSERT_TRUE(VelmorTest::drainNamedQueues());
    // Checked after another drain, so a second refresh for the same arrival would be noticed.
    EXPECT_EQ(refreshes.load(), before + 1) << "one arrival, one refresh";
    watching.unsubscribeAll();
}

TEST_F(FormLibraryLoopbackTest, AnInstanceLoadsItsLibrarysSchemaOrTheLibrarysReasonWhyNot)
{
    ASSERT_NO_FATAL_FAILURE(startLibrary());
    ASSERT_NO_FATAL_FAILURE(serveLibrary(66, nlohmann::json::object()));
    // Served directly, because serveLibrary would set the usual schema document. Document 906 is
    // never downloaded, so this library has a schema configured but none on the device.
    ASSERT_NO_FATAL_FAILURE(serveResourceLibrary(
        67, {{"formsConfiguration", {{"formEngineNodeId", 0}, {"formSchemaNodeId", SchemaDocument + 5}}}}));
    // The library goes in twice, as the instance's parent and as its form. In the row without a
    // library both are null.
    const auto instanceOf = [](const std::shared_ptr<Pontrel::FormLibrary>& form) {
        return Pontrel::NodeItem::construct<Pontrel::FormInstance>(wrapped(NodeID::makeFormInstanceNodeID(-1901)), form,
                                                                   form);
    };
    struct Row {
        const char* name;
        std::shared_ptr<Pontrel::FormLibrary> form;
        std::string schema;
        std::string error;
    };
    for (const Row& row : {Row{"schema on the device", libraryItem(66), R"({"schema": 1})", ""},
                           Row{"schema not on the device", libraryItem(67), "",
                               "The specified form definition document is not available."},
                           Row{"no library", nullptr, "", "Could not load form definition"}}) {
        SCOPED_TRACE(row.name);
        const auto loaded = instanceOf(row.form)->loadSchema();
        ASSERT_TRUE(settles(loaded));
        // An empty error text marks the row that should succeed; the other rows must be rejected
        // with exactly the text given.
        if (row.error.empty()) {
            ASSERT_EQ(loaded->state(), Halvik::PromiseState::fulfilled) << promiseErrorText(loaded->error());
            EXPECT_EQ(loaded->getValue(), row.schema);
        } else {
            ASSERT_EQ(loaded->state(), Halvik::PromiseState::rejected);
            EXPECT_EQ(promiseErrorText(loaded->error()), row.error);
        }
    }
}

// Asks for a URL where the engine folder test reads strings, and checks the order and level of the
// two log lines. A file called styles.css does exist in the library, so the refusal must come from
// the name and not from a failed lookup.
TEST_F(FormLibraryLoopbackTest, AResourceFileNameThatClimbsIsRefusedWithBothErrorLines)
{
    ASSERT_NO_FATAL_FAILURE(startLibrary());
    ASSERT_NO_FATAL_FAILURE(serveLibrary(68, nlohmann::json::object()));
    ASSERT_NO_FATAL_FAILURE(downloadDocument(822, "body{}", "/Library folder/styles.css"));
    const auto item = libraryItem(68);

    const std::string name = "../styles.css";
    EXPECT_EQ(offMain([&] { return item->getResourceURL(name); }), std::nullopt);
    const std::vector<VelmorTest::CapturedLine> lines = log->matching(name);
    ASSERT_EQ(lines.size(), 2u);
    // Each line after the name of the function that logged it.
    const auto text = [](const VelmorTest::CapturedLine& line) {
        return line.message.substr(line.message.find("] ") + 2);
    };
    EXPECT_EQ(text(lines[0]),
              "VelmorForms does not support relative file references using ../ the supplied path was: " + name);
    const std::string unexpected = "Unexpected exception attemping to load resource with filename: " + name + ", error: ";
    EXPECT_EQ(text(lines[1]).rfind(unexpected, 0), 0u) << lines[1].message;
    for (const auto& line : lines) {
        EXPECT_EQ(line.level, Halvik::ErrorLevel::error) << line.message;
    }
    EXPECT_TRUE(log->matching("Could not find resource with filename: ").empty()) << "not a missing resource";
    // The refusal comes before any plain copy is made, so the item has nothing on its list to
    // delete later.
    EXPECT_TRUE(item->nonSecureFiles.empty());
}
