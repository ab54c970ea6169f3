// The node file of a sync run as DoNodeUpdate applies it: each input is
// written through the storage gateway with the node-state key type, via a
// temporary file renamed into the run's "add" folder as a download is, and
// read back by readNodeAndContent. A node's index document, parsed text
// included, then goes to a Lucene++ writer in memory made as the node
// index makes its own (same analyser, limited field length), replacing the
// previous input's, and the item is finished. Outside a logged-in session
// the policy keeps node-state files plain: the gateway's file buffer serves
// them without a keystream.
//
// Checked after every input: the writer took the document (the node index
// would log a refusal and leave the node out while the run acknowledges
// it), the item was finished exactly once (the run's count is back where it
// was) and the unapplied file is gone.
#include "Keldar/Data/DataStoreImpl.h"
#include "Keldar/Data/DoNodeUpdate.h"
#include "Keldar/Data/LocalStorage.h"
#include "Keldar/Data/Node.h"
#include "Keldar/Data/NodeIDTypes.h"
#include "Keldar/Data/SyncIndexStale.h"
#include "Keldar/Data/tests/SyncControllerRecorder.h"
#include "Keldar/Generated/ServerModel/NodeDTO.h"
#include "Keldar/ServerConfig.h"
#include "Keldar/Server/Server.h"
#include "Ostrum/FileSystem.h"
#include "Tarsik/StoredStandardAnalyzer.h"
#include "TestSupport/Fuzz/FuzzTarget.h"
#include "TestSupport/GzipText.h"

#include <boost/filesystem/operations.hpp>
#include <boost/make_shared.hpp>
#include <fmt/format.h>
#include <lucene++/LuceneHeaders.h>

#include <cstdlib>
#include <iostream>
#include <sstream>

namespace {

using ChannelNodeID = NodeIDConcreteType<NodeIDTypes::ChannelNode_type>;

// The run's controller: plain answers, nothing kept between inputs.
class NodeFileFuzzController : public SyncControllerRecorder {
public:
    SyncAckPtr makeSyncAck() override { return {}; }
    void syncIndexDone(const boost::shared_ptr<SyncIndex>&, const Zyr::Error&) override {}
};

Lucene::IndexWriterPtr nodeFileFuzzWriter()
{
    return Lucene::newLucene<Lucene::IndexWriter>(Lucene::newLucene<Lucene::RAMDirectory>(), newNodeIndexAnalyzer(),
                                                  Lucene::IndexWriter::MaxFieldLengthLIMITED);
}

// Made on the first input and kept for the process: a session that never
// logs in, its data store (no components: nothing here reaches them), one
// run whose first operation stays open, so no item ends the run, and the
// index writer.
struct NodeFileFuzzRun {
    NodeFileFuzzRun()
        : server(Server::newServer(boost::make_shared<ServerConfig>())),
          store(boost::make_shared<DataStoreImpl>(server, "fuzz", boost::signals2::connection())),
          run(boost::make_shared<SyncIndexStale>(store->getBasePath() / "Sync" / "run", controller, store)),
          nodeFile(run->getSyncDirectory() / SyncIndexImpl::ENTITY_CHANGE_ADD
                   / fmt::format("{0}", static_cast<const NodeID&>(ChannelNodeID(42)))),
          writer(nodeFileFuzzWriter())
    {
        run->startOperation(0, [](const boost::shared_ptr<Server>&, const boost::shared_ptr<DataStore>&) {});
        if (run->pendingOperations() != 1) {
            std::cerr << "fuzz_NodeFile: the run did not open its operation\n";
            std::abort();
        }
    }

    const boost::shared_ptr<NodeFileFuzzController> controller = boost::make_shared<NodeFileFuzzController>();
    const boost::shared_ptr<Server> server;
    const boost::shared_ptr<DataStoreImpl> store;
    const boost::shared_ptr<SyncIndexStale> run;
    const boost::filesystem::path nodeFile;
    // Renewed now and then: a writer keeps every field name it has seen
    // (metadata keys become fields) and its segments' deleted documents
    // until a merge, which over millions of inputs is real growth.
    Lucene::IndexWriterPtr writer;
    int documents = 0;
};

NodeFileFuzzRun& nodeFileFuzzRun()
{
    // Never destroyed: the session's teardown at exit is not under test.
    static NodeFileFuzzRun* const run = new NodeFileFuzzRun();
    return *run;
}

// As a download lands: a temporary file, encrypted with the counter block
// of the final name, moved into the run's folder.
void nodeFileFuzzWrite(const boost::filesystem::path& nodeFile, const std::string& bytes)
{
    Zyr::filesystem::create_private_directories(nodeFile.parent_path());
    LocalStorage().openWrite(LocalStorage::makeTempPath(), Zyr::Crypto::KeyType::NodeState, nodeFile,
                             LocalStorage::CreateNew, [&](const OutputStreamPtr& stream) {
                                 stream->get().write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
                             });
}

// Each input's document replaces the last one's, so the index stays small.
void nodeFileFuzzIndex(const Node& node, NodeFileFuzzRun& fuzz)
{
    static const Lucene::TermPtr slot = Lucene::newLucene<Lucene::Term>(L"fuzzSlot", L"1");
    if (++fuzz.documents % 10000 == 0) {
        fuzz.writer->close();
        fuzz.writer = nodeFileFuzzWriter();
    }
    const Lucene::DocumentPtr document = node.createLuceneDocument();
    document->add(Lucene::newLucene<Lucene::Field>(slot->field(), slot->text(), Lucene::Field::STORE_NO,
                                                   Lucene::Field::INDEX_NOT_ANALYZED));
    fuzz.writer->updateDocument(slot, document);
}

} // namespace

std::vector<std::string> velmorFuzzSeeds()
{
    using namespace ServerModel;
    const auto file = NodeDTO::make();
    file->setId(42);
    file->setName("Quarterly report.pdf");
    file->setNodeType(NodeType_FILE);
    file->setContentType("application/pdf");
    file->setChannelPath("/1/7/42");
    file->setChannelParent(7);
    file->setNsleft(3);
    file->setNsright(4);
    file->setSyncTime(1700000000000);
    file->setLatestFileHash("0123456789ABCDEF0123456789abcdef01234567");
    file->setSize("1.2 MB");
    file->setMetadata(JsonWrapper::make(R"({"author": "A. Person", "pages": 12, "tags": ["x", "y"]})"));

    const auto form = NodeDTO::make();
    form->setId(77);
    form->setName("Inspection");
    form->setNodeType(NodeType_FILE);
    form->setContentType("application/vnd.velmor.forms");
    form->setSyncTime(1700000000001);

    const auto folder = NodeDTO::make();
    folder->setId(7);
    folder->setName("Reports");
    folder->setNodeType(NodeType_FOLDER);
    folder->setNumberOfChildren(1);

    // Stored token streams as the server sends them: term:start:end:increment[:type].
    const std::string tokens = "quarterly:0:9:1 report:10:16:1:word caf\xc3\xa9:17:21:1 :17:21:0 2024:22:26:1:<NUM>";
    const std::string text = VelmorTest::gzipText(tokens);
    return {
        file->toString() + "\n:" + text,
        form->toString() + "\nbytes before the separator:" + VelmorTest::gzipText("inspection:0:10:1 passed:11:17:1"),
        folder->toString(),
        folder->toString() + "\n:",
        file->toString() + "\n:" + VelmorTest::gzipText(""),
        file->toString() + "\n:" + text.substr(0, text.size() / 2),
        file->toString() + "\n:" + text + text,
        // A term far longer than the index holds, in a few hundred bytes.
        file->toString() + "\n:" + VelmorTest::gzipText("quarterly:0:9:1 " + std::string(1000000, 'z') + ":10::1 x:0:1:1"),
    };
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    NodeFileFuzzRun& fuzz = nodeFileFuzzRun();
    nodeFileFuzzWrite(fuzz.nodeFile, VelmorFuzz::text(data, size));
    // Counted as the run counts a node update; the job's finish closes it.
    fuzz.run->startOperation(0, [](const boost::shared_ptr<Server>&, const boost::shared_ptr<DataStore>&) {});
    DoNodeUpdate job(fuzz.run, fuzz.nodeFile, SyncIndexImpl::ENTITY_CHANGE_ADD, SyncAckPtr(), fuzz.store);
    boost::shared_ptr<Node> node;
    try {
        node = job.readNodeAndContent();
    } catch (const std::exception&) {
        // A node object the reader refuses throws; the job logs it and
        // finishes the item, as below.
    }
    if (node) {
        nodeFileFuzzIndex(*node, fuzz);
    }
    job.finishItem();
    if (fuzz.run->pendingOperations() != 1 || boost::filesystem::exists(fuzz.nodeFile)) {
        std::cerr << "fuzz_NodeFile: the item was not finished exactly once\n";
        std::abort();
    }
    return 0;
}
