// A process that uploads one edited copy and dies, for the crash test of
// editable documents. It logs in as "alice" to its parent's loopback server
// and opens the data store (encrypted, seeded keys, the same in every run;
// real editing manager, upload queue and local store; the document 801 in
// folder 40 resolves as once a sync indexed it).
//
//   edit_crash_child <server url> <anchor file> <password> run|check
//
// "run" checks out 801 once its data is downloaded, appends to the copy
// ("saved" once the append returned) and, with EDIT_CRASH_AT=N, ends with
// exit status 77 at the Nth write, rename or delete below the data folder
// (XDG_DATA_HOME) while the watcher and the uploader queue the change; it
// prints "done" once the upload queue holds the edit and the edit index
// records it.
// "check" is the next start: it prints what the crash left ("recorded
// <hash>", the edit index's hash; "queued at start <count>", the items of
// node 801 holding the copy's text; "copy <text>", newlines as "|"),
// re-attaches the documents of the edit index, waits (when the copy differs
// from the record) until the index records the copy's content and an item
// holds it, runs the upload phase and prints "sent" (or "send failed") and
// "left <count>", the items of node 801 still queued.

#include "Keldar/Data/DataStoreImpl.h"
#include "Keldar/Data/EditableDocument.h"
#include "Keldar/Data/LocalDataStoreImpl.h"
#include "Keldar/Data/LocalStorage.h"
#include "Keldar/Data/Node.h"
#include "Keldar/Data/NodeActionMakers.h"
#include "Keldar/Data/NodeClass.h"
#include "Keldar/Data/NodeData/NodeData.h"
#include "Keldar/Data/NodeData/NodeDataFactory.h"
#include "Keldar/Data/NodeData/NodeDataHandle.h"
#include "Keldar/Data/NodeFactory.h"
#include "Keldar/Data/UploadQueue.h"
#include "Keldar/Data/UploadQueueItem.h"
#include "Keldar/Data/UploadSyncManager.h"
#include "Keldar/Data/tests/NodeComponentDoubles.h"
#include "Keldar/Data/tests/SyncControllerRecorder.h"
#include "Keldar/JSON/JsonWrapper.h"
#include "Keldar/Server/EditingManager.h"
#include "Keldar/ServerModelImpl/SecurityPolicy.h"
#include "Keldar/tests/TestApplication.h"
#include "OSX/VelmorDocsOSX/PlatformOSX/Network/tests/CrashChildSession.h"
#include "TestSupport/CrashHook/FileOperationCrash.h"
#include "TestSupport/MainLoopHelpers.h"
#include "TestSupport/TestSupport.h"

#include <boost/filesystem/fstream.hpp>
#include <boost/make_shared.hpp>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

using namespace std::chrono_literals;
using namespace VelmorTest;

namespace {

class EditCrashSyncs : public SyncControllerRecorder {
public:
    void syncRequested(bool) override {}
};

// Resolves the one document, as the index of a synced store would.
class EditCrashNodeIndex : public FakeNodeIndex {
public:
    explicit EditCrashNodeIndex(NodePtr node) : node_(std::move(node)) {}
    NodePtr getNode(const NodeID& id) override { return id == node_->getID() ? node_ : NodePtr(); }

private:
    const NodePtr node_;
};

// One line each: a text's newlines are printed as "|".
std::string editCrashOneLine(std::string text)
{
    std::replace(text.begin(), text.end(), '\n', '|');
    return text;
}

void editCrashPrint(const std::string& line)
{
    std::printf("%s\n", line.c_str());
    std::fflush(stdout);
}

std::vector<std::string> editCrashQueuedTexts(const DataStorePtr& store, const NodePtr& node)
{
    std::vector<std::string> texts;
    for (const auto& item : store->getUploadQueue()->getUploadItems()) {
        const NodeIDPtr server = item->getServerSideNodeID();
        if (server && *server == node->getID()) {
            try {
                texts.push_back(LocalStorage()
                                    .openRead(item->getEnqueuedDataPath(), Zyr::Crypto::KeyType::BinaryData)
                                    ->readToString());
            } catch (const std::exception& error) {
                texts.push_back(std::string("unreadable copy: ") + error.what());
            }
        }
    }
    return texts;
}

std::string editCrashRecordedHash(const DataStorePtr& store)
{
    const JsonWrapperPtr root = JsonWrapper::parse(readFile(store->getBasePath() / "WorkingFolder" / "index.json"));
    const auto entries = root ? root->getArrayOfObjects("nodes") : std::vector<JsonWrapperPtr>();
    return entries.size() == 1 ? entries[0]->getString("ancestorHash") : std::string();
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 5) {
        std::fprintf(stderr, "usage: %s <server url> <anchor file> <password> run|check\n", argv[0]);
        return 2;
    }
    const std::string url = argv[1];
    const std::string password = argv[3];
    const std::string mode = argv[4];

    TestApplication& app = VelmorTest::crashChildApplication(argv[2], 6161);
    const ServerConfigPtr config = VelmorTest::crashChildServerConfig(app, url, true);

    const NodePtr node = boost::make_shared<Node>(*NodeID::makeChannelNodeID(801), "Quarterly figures.txt");
    node->setNodeType(Node::NODE_TYPE_FILE);
    node->setChannelParent(40);
    node->setWritable(true);
    const auto syncs = boost::make_shared<EditCrashSyncs>();
    const auto index = boost::make_shared<EditCrashNodeIndex>(node);
    DataStoreImpl::Makers makers = DataStoreImpl::defaultMakers();
    makers.syncController = [syncs](const DataStorePtr&) { return syncs; };
    makers.nodeIndex = [index](const DataStorePtr&) { return index; };
    DataStoreImpl::setMakers(makers);
    const ServerImplPtr session = VelmorTest::crashChildLogin(app, config, password, 60s);
    if (!session) {
        editCrashPrint("no session");
        return 3;
    }
    node->setServerPtr(session);
    NodeFactory::sharedPtr()->registerNodeSourceFor(index.get(), NodeClasses::ChannelNode);
    if (!session->getDataStore() && !session->makeDataStoreAvailable()) {
        editCrashPrint("no data store");
        return 3;
    }
    const auto store = boost::dynamic_pointer_cast<DataStoreImpl>(session->getDataStore());
    app.setDataStore(store);
    const auto localStore = boost::make_shared<LocalDataStoreImpl>();
    localStore->init();
    app.setLocalDataStore(localStore);
    installNodeActionMakers();
    const EditingManagerPtr editing = store->getEditingManager();

    if (mode == "check") {
        // A restart's server configuration reads the policy the last run
        // stored before any document is offered for recovery; this child's
        // configuration is made afresh, so it reads it here. Without it the
        // node would count as read-only until the server's policy arrived.
        config->loadSecurityPolicy();
        const boost::filesystem::path copy = node->getFileName((store->getBasePath() / "WorkingFolder").string(), true);
        const std::string text = boost::filesystem::exists(copy) ? readFile(copy) : std::string("none");
        const std::string textHash = LocalStorage().hashOfFile(copy, Zyr::Crypto::KeyType::Unencrypted);
        const std::vector<std::string> atStart = editCrashQueuedTexts(store, node);
        const std::string recorded = editCrashRecordedHash(store);
        editCrashPrint("recorded " + recorded);
        editCrashPrint("queued at start " + std::to_string(std::count(atStart.begin(), atStart.end(), text)));
        editCrashPrint("copy " + editCrashOneLine(text));
        // Recovered as the user's choice at start-up does.
        for (const EditableDocumentPtr& document : editing->getUnattachedDocuments()) {
            document->reattachDocument();
        }
        // A copy changed since its record is recovered once the index
        // records its content and an item holds it.
        if (textHash != recorded
            && !pumpMainLoopUntil(
                [&] {
                    const std::vector<std::string> texts = editCrashQueuedTexts(store, node);
                    return editCrashRecordedHash(store) == textHash
                           && std::find(texts.begin(), texts.end(), text) != texts.end();
                },
                30s)) {
            editCrashPrint("not recovered");
        }
        const auto uploads = boost::make_shared<UploadSyncManager>(syncs, store);
        uploads->start();
        pumpMainLoopUntil([&] { return syncs->count("uploadsDone") + syncs->count("uploadsFailed") > 0; }, 60s);
        editCrashPrint(syncs->count("uploadsDone") > 0 ? "sent" : "send failed");
        editCrashPrint("left " + std::to_string(editCrashQueuedTexts(store, node).size()));
        std::fflush(nullptr);
        ::_exit(0);
    }

    // Not on the device yet: the first checkout starts the download.
    editing->checkoutDocument(node, false, "");
    const NodeDataHandlePtr handle = store->getNodeDataFactory()->getNodeData(*node);
    if (!handle || !pumpMainLoopUntil([&] { return handle->getData()->isFilePresent(); }, 30s)
        || !pumpMainLoopUntil([&] {
               const SecurityPolicyConstPtr policy = session->getSecurityPolicy();
               return policy && policy->getAllowOpenIn();
           })) {
        editCrashPrint("no download");
        return 4;
    }
    drainNamedQueues();
    const EditableDocumentPtr document = editing->checkoutDocument(node, false, "");
    if (!document) {
        editCrashPrint("no checkout");
        return 4;
    }
    const boost::filesystem::path copy = document->getFilePath();
    const std::string edited = readFile(copy) + "Quarter two: 135\n";

    if (const char* at = std::getenv("EDIT_CRASH_AT")) {
        VelmorTest::armFileOperationCrash(std::string(std::getenv("XDG_DATA_HOME")) + "/", std::atol(at));
    }
    {
        boost::filesystem::ofstream out(copy, std::ios::binary | std::ios::app);
        out << "Quarter two: 135\n";
    }
    editCrashPrint("saved");
    const std::string editedHash = LocalStorage().hashOfFile(copy, Zyr::Crypto::KeyType::Unencrypted);
    const bool queued = pumpMainLoopUntil(
        [&] {
            const std::vector<std::string> texts = editCrashQueuedTexts(store, node);
            return std::find(texts.begin(), texts.end(), edited) != texts.end()
                   && editCrashRecordedHash(store) == editedHash;
        },
        30s);
    VelmorTest::disarmFileOperationCrash();
    editCrashPrint(queued ? "done" : "not queued");
    std::fflush(nullptr);
    ::_exit(0);
}
