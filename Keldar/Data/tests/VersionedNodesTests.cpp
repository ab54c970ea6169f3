// Annotation backups in a real data store over a scratch data home, with
// encryption on: the source node's data is a real (encrypted) file and its
// annotations a plain file that the annotation manager double names.

#include "Keldar/Data/VersionedNodesImpl.h"

#include "Keldar/Data/DataStoreImpl.h"
#include "Keldar/Data/LocalStorage.h"
#include "Keldar/Data/Node.h"
#include "Keldar/Data/NodeClass.h"
#include "Keldar/Data/NodeData/NodeData.h"
#include "Keldar/Data/NodeData/NodeDataHandle.h"
#include "Keldar/Data/tests/NodeComponentDoubles.h"
#include "Keldar/Security/tests/FakeKeyList.h"
#include "Keldar/tests/TestApplication.h"
#include "TestSupport/Core/CoreLogCapture.h"
#include "TestSupport/MainLoopHelpers.h"
#include "TestSupport/TestSupport.h"

#include <boost/filesystem/operations.hpp>
#include <boost/make_shared.hpp>
#include <gtest/gtest.h>

#include <cstdlib>
#include <set>
#include <sstream>
#include <string>
#include <vector>

using VelmorTest::CoreLogCapture;
using VelmorTest::FakeAnnotationSpecifier;
using VelmorTest::FakeKeyList;
using VelmorTest::FakeServer;
using VelmorTest::TestApplication;
using VelmorTest::TestServer;
namespace fs = boost::filesystem;

namespace {

// Each node's annotations are the file "Annotations/<id>" in the store.
class BackupAnnotationManager : public DocumentAnnotationManager {
public:
    // The base path comes from the store, through the maker in the fixture's SetUp, so the
    // annotation files land in the scratch data home and go away with it.
    explicit BackupAnnotationManager(fs::path basePath) : basePath_(std::move(basePath)) {}

    boost::shared_ptr<AnnotationSpecifier> specifierFor(const boost::shared_ptr<const Node>& node) override
    {
        // A fresh specifier is built per call, and its flag tells whether the file exists at that
        // moment. One obtained before the annotation file is written keeps saying there are none,
        // so ask again after a write.
        auto specifier = boost::make_shared<FakeAnnotationSpecifier>();
        specifier->file = fileFor(node->getID());
        specifier->annotations = fs::exists(specifier->file);
        return specifier;
    }
    fs::path fileFor(const NodeID& id) const { return basePath_ / "Annotations" / id.toString(); }

private:
    const fs::path basePath_;
};

std::string readStored(const fs::path& path, Zyr::Crypto::KeyType keyType)
{
    // Goes through LocalStorage with the key type and so gives the plain text, whereas
    // VelmorTest::readFile gives the bytes as they lie on disk. The tests compare the two views to
    // prove that a file is encrypted.
    return LocalStorage().openRead(path, keyType)->readToString();
}

void writeStored(const fs::path& path, Zyr::Crypto::KeyType keyType, const std::string& text)
{
    // The lambda holds the text by reference, so it must not be kept and run after this call has
    // returned.
    LocalStorage().openWrite(path, keyType, path, LocalStorage::Truncate,
                             [&text](const OutputStreamPtr& output) { output->get() << text; });
}

std::vector<fs::path> filesBelow(const fs::path& folder)
{
    std::vector<fs::path> files;
    // The directory iterator throws on a folder that does not exist. An empty list instead lets a
    // test state that no data was ever written, even when the folder itself was never created.
    if (!fs::exists(folder)) {
        return files;
    }
    // Directory iteration has no defined order. The tests therefore index the result only after
    // asserting that it holds a single file, and otherwise look at its size.
    for (fs::recursive_directory_iterator entry(folder), end; entry != end; ++entry) {
        if (fs::is_regular_file(entry->status())) {
            files.push_back(entry->path());
        }
    }
    return files;
}

// Runs the real store with three parts swapped through its makers: node index, node data factory
// and annotation manager. A test calls document() to lay out a source node on disk, then works
// through backups and checks the files that result.
class VersionedNodesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ::setenv("XDG_DATA_HOME", (folder / "data").c_str(), 1);
        // Key list, server policy and makers are all set before the store is constructed and
        // initialised, so that whatever init() asks for is already the test's version.
        app.setKeyList(boost::make_shared<FakeKeyList>(true));
        app.setServer(FakeServer::withDeviceEncryption(true));
        DataStoreImpl::Makers makers = DataStoreImpl::defaultMakers();
        // Both makers return the fixture's own object rather than a new one. That is why
        // document() can still change what the store sees, by setting dataFactory->handle after
        // the store was built.
        makers.nodeIndex = [this](const DataStorePtr&) { return nodeIndex; };
        makers.nodeDataFactory = [this](const DataStorePtr&) { return dataFactory; };
        makers.documentAnnotationManager = [this](const fs::path& basePath) {
            annotations = boost::make_shared<BackupAnnotationManager>(basePath);
            return annotations;
        };
        DataStoreImpl::setMakers(makers);
        store = boost::make_shared<DataStoreImpl>(server, "backups-db", boost::signals2::connection());
        store->init();
        server->dataStore = store;
        app.setDataStore(store);
        backups = boost::dynamic_pointer_cast<VersionedNodesImpl>(store->getVersionedNodes());
    }
    void TearDown() override
    {
        // The store is shut down and the queues are drained while server and application still
        // refer to it, so that work under way does not meet a missing store. The links are cut
        // afterwards.
        store->shutdown();
        VelmorTest::drainNamedQueues();
        server->dataStore.reset();
        app.setDataStore({});
        // The installed makers captured this fixture's address. Left in place, they would point to
        // a destroyed object when the next store is made.
        DataStoreImpl::setMakers(DataStoreImpl::defaultMakers());
        app.setServer({});
        app.setKeyList({});
    }

    // A document node of this server whose data file holds the text (no
    // file when the text is empty) and whose annotations, when given, are
    // a file of their own.
    NodePtr document(std::int64_t id, const std::string& data, const std::string& annotationText)
    {
        const NodePtr node = boost::make_shared<Node>(*NodeID::makeChannelNodeID(id), "Report.pdf");
        node->setNodeType(Node::NODE_TYPE_FILE);
        node->setContentType("application/pdf");
        node->setServerPtr(server);
        const fs::path dataFile = store->getBasePath() / "Downloads" / node->getID().fileName();
        if (!data.empty()) {
            writeStored(dataFile, Zyr::Crypto::KeyType::BinaryData, data);
        }
        // The path is recorded whether or not the file was written. With empty text the node thus
        // names a data file that does not exist, which is how the missing data case is set up.
        const auto nodeData = boost::make_shared<NodeData>(node->getID(), dataFile, true, node);
        // The factory holds one handle, so a later document() call replaces the data of the
        // earlier one; use one document at a time. The future is default constructed and has no
        // result to wait for.
        dataFactory->handle = boost::make_shared<NodeDataHandle>(nodeData, boost::shared_future<NodeDataInfo>());
        if (!annotationText.empty()) {
            // The folder may not exist before the first annotations are written, and creating it
            // again does no harm. The file is written directly, not through writeStored(), because
            // annotations are plain files.
            fs::create_directories(annotations->fileFor(node->getID()).parent_path());
            VelmorTest::writeFile(annotations->fileFor(node->getID()), annotationText);
        }
        return node;
    }
    // Below this folder, "Nodes/<source id>/<backup id>" holds the node itself and "Data/<source
    // id>/" the copied data. A backup is therefore found through both its own and its source's
    // identity.
    fs::path previous(const std::string& part) const { return store->getBasePath() / "PreviousVersions" / part; }

    // Declared first and so destroyed last: the scratch folder outlives the store and the other
    // members that may still use files in it.
    VelmorTest::TempDir folder;
    TestApplication& app = TestApplication::instance();
    boost::shared_ptr<TestServer> server = boost::make_shared<TestServer>();
    boost::shared_ptr<VelmorTest::FakeNodeIndex> nodeIndex = boost::make_shared<VelmorTest::FakeNodeIndex>();
    boost::shared_ptr<VelmorTest::FakeNodeDataFactory> dataFactory = boost::make_shared<VelmorTest::FakeNodeDataFactory>();
    // Null until the store calls the annotation maker, so document() and the checks on annotation
    // files need a store that has been set up.
    boost::shared_ptr<BackupAnnotationManager> annotations;
    boost::shared_ptr<DataStoreImpl> store;
    boost::shared_ptr<VersionedNodesImpl> backups;
};

} // namespace

// Takes two backups of one unchanged node and follows the first through memory, disk and
// reloading, checking on the way that the source's own files are left as they were.
TEST_F(VersionedNodesTest, ABackupCopiesNodeDataAndAnnotationsAndListsUnderItsChannelNode)
{
    const NodeIDPtr channel = NodeID::makeChannelNodeID(88);
    // With no backup yet the result is a null pointer, not an empty list, so callers have to test
    // it before use.
    EXPECT_FALSE(backups->listChildrenFor(*channel));

    const NodePtr source = document(88, "%PDF-1.7 the first state", "<annotations>first</annotations>");
    const fs::path sourceData = store->getBasePath() / "Downloads" / "ChannelNode-88";
    // The raw bytes, not the decrypted text, are kept, so that even rewriting the source with the
    // same content in another encrypted form would be noticed below.
    const std::string sourceBytes = VelmorTest::readFile(sourceData);

    const NodePtr first = backups->makeAnnotationBackup(source);
    ASSERT_TRUE(first);
    EXPECT_TRUE(first->getID().isAnnotationBackup());
    ASSERT_TRUE(first->getSourceIDPtr());
    EXPECT_EQ(*first->getSourceIDPtr(), *channel);
    EXPECT_EQ(first->getTitle(), "Report.pdf");

    const fs::path nodeFile = previous("Nodes") / "ChannelNode-88" / first->getID().toString();
    EXPECT_TRUE(fs::is_regular_file(nodeFile));
    // The name of the data file is not predicted here. The test takes it from the folder, fixes
    // only the parent folder, and then expects pathToNodeData() to lead to the same file.
    const std::vector<fs::path> dataFiles = filesBelow(previous("Data"));
    ASSERT_EQ(dataFiles.size(), 1u);
    EXPECT_EQ(dataFiles[0].parent_path(), previous("Data") / "ChannelNode-88");
    EXPECT_EQ(backups->pathToNodeData(first), dataFiles[0]);
    EXPECT_EQ(readStored(dataFiles[0], Zyr::Crypto::KeyType::BinaryData), "%PDF-1.7 the first state");
    // Encrypted at rest, like the source's own file.
    EXPECT_EQ(VelmorTest::readFile(dataFiles[0]).find("%PDF"), std::string::npos);
    EXPECT_EQ(VelmorTest::readFile(annotations->fileFor(first->getID())), "<annotations>first</annotations>");
    EXPECT_EQ(VelmorTest::readFile(sourceData), sourceBytes);
    EXPECT_EQ(VelmorTest::readFile(annotations->fileFor(source->getID())), "<annotations>first</annotations>");

    const NodeIDListPtr listed = backups->listChildrenFor(*channel);
    ASSERT_TRUE(listed);
    ASSERT_EQ(listed->size(), 1u);
    EXPECT_EQ(*listed->front(), first->getID());

    // Nothing is shared between backups of the same state: the second gets its own identity, node
    // file and data file, although the source has not changed.
    const NodePtr second = backups->makeAnnotationBackup(source);
    ASSERT_TRUE(second);
    EXPECT_NE(second->getID(), first->getID());
    EXPECT_EQ(backups->listChildrenFor(*channel)->size(), 2u);
    EXPECT_EQ(filesBelow(previous("Data")).size(), 2u);
    EXPECT_NE(backups->pathToNodeData(second), backups->pathToNodeData(first));

    // The source identity has to survive the reload because pathToNodeData() depends on it. The
    // server pointer must be set again as well, and the path must equal the one the first node
    // object gave.
    const NodePtr loaded = backups->getNode(first->getID());
    ASSERT_TRUE(loaded);
    EXPECT_EQ(loaded->getID(), first->getID());
    ASSERT_TRUE(loaded->getSourceIDPtr());
    EXPECT_EQ(*loaded->getSourceIDPtr(), *channel);
    EXPECT_EQ(loaded->getServerPtr(), server);
    EXPECT_EQ(backups->pathToNodeData(loaded), dataFiles[0]);
}

TEST_F(VersionedNodesTest, MissingFilesAndMissingInputsGiveNothingAndSayWhy)
{
    const NodePtr source = document(90, "data", "");
    CoreLogCapture log;
    // Missing annotations do not stop the backup. It is logged once, the node is still returned,
    // and no empty annotation file is left behind.
    const NodePtr backup = backups->makeAnnotationBackup(source);
    ASSERT_TRUE(backup);
    EXPECT_EQ(log.matching("but it doesn't have annotations.").size(), 1u);
    EXPECT_FALSE(fs::exists(annotations->fileFor(backup->getID())));

    // With the node file removed by hand, getNode() fails at once although the backup was made a
    // moment ago, so the lookup relies on the file and not on a copy in memory.
    fs::remove(previous("Nodes") / "ChannelNode-90" / backup->getID().toString());
    EXPECT_FALSE(backups->getNode(backup->getID()));
    // The message goes on with the folder, which differs from run to run, so the match stops at "
    // in ".
    const auto notFound = log.matching("Couldn't find file " + backup->getID().fileName() + " in ");
    ASSERT_EQ(notFound.size(), 1u);
    EXPECT_EQ(notFound[0].channel, "VersionedNodes");

    // Only annotation backups are this source's nodes.
    EXPECT_FALSE(backups->getNode(*NodeID::makeChannelNodeID(90)));
    EXPECT_FALSE(backups->makeAnnotationBackup(NodePtr()));
    EXPECT_EQ(log.matching("no sourceAndData was passed, cannot backup").size(), 1u);

    // An identity of the right class is not enough. The data folder is named after the source, so
    // without a source there is no path to form and an empty one comes back with a log line.
    const NodePtr sourceless = boost::make_shared<Node>(*NodeID::make(NodeClasses::AnnotationBackup, 5), "x");
    EXPECT_TRUE(backups->pathToNodeData(sourceless).empty());
    EXPECT_EQ(log.matching("doesn't have a source node").size(), 1u);
}

TEST_F(VersionedNodesTest, ANodeWhoseDataFileIsMissingIsBackedUpWithoutData)
{
    const NodePtr source = document(91, "", "<a/>");
    CoreLogCapture log;
    const NodePtr backup = backups->makeAnnotationBackup(source);
    ASSERT_TRUE(backup);
    const auto noData = log.matching("Can't open original data stream to copy ");
    ASSERT_EQ(noData.size(), 1u);
    EXPECT_EQ(noData[0].level, "ERROR");
    // The failed copy must not leave an empty file behind, which could pass for real but empty
    // data.
    EXPECT_TRUE(filesBelow(previous("Data")).empty());
    EXPECT_EQ(backup->getChannelPath(), source->getChannelPath());

    // Despite the logged error, the node file and the annotations are complete: the backup can be
    // loaded, names its source and keeps the annotation text.
    const NodePtr loaded = backups->getNode(backup->getID());
    ASSERT_TRUE(loaded);
    EXPECT_EQ(*loaded->getSourceIDPtr(), source->getID());
    EXPECT_EQ(VelmorTest::readFile(annotations->fileFor(backup->getID())), "<a/>");
}

TEST_F(VersionedNodesTest, AnEmplacedVersionTakesTheStreamAndTheContentTypeEvenAnEmptyOne)
{
    // The node's own data and annotations differ from the given stream on purpose, so that the
    // checks show which of the two ended up in the version.
    const NodePtr source = document(92, "the node's own data", "<kept/>");
    const fs::path given = folder / "given.bin";
    // Written through the storage with the same key type that openRead() uses below, since a plain
    // file would not match what that call expects to decrypt.
    writeStored(given, Zyr::Crypto::KeyType::BinaryData, "an earlier version");

    const NodePtr typed = backups->emplaceAnnotationVersion(
        source, LocalStorage().openRead(given, Zyr::Crypto::KeyType::BinaryData), "application/vnd.velmor.ink");
    ASSERT_TRUE(typed);
    // The given type wins over the "application/pdf" that document() puts on the source.
    EXPECT_EQ(typed->getContentType(), "application/vnd.velmor.ink");
    EXPECT_EQ(readStored(backups->pathToNodeData(typed), Zyr::Crypto::KeyType::BinaryData), "an earlier version");
    // Annotations are not part of an emplaced version.
    EXPECT_FALSE(fs::exists(annotations->fileFor(typed->getID())));

    CoreLogCapture log;
    const NodePtr untyped =
        backups->emplaceAnnotationVersion(source, LocalStorage().openRead(given, Zyr::Crypto::KeyType::BinaryData), "");
    ASSERT_TRUE(untyped);
    // The empty type trips a logged check, but the version is still made.
    EXPECT_EQ(log.matching("!contentType.empty()").size(), 1u);
    const NodePtr loaded = backups->getNode(untyped->getID());
    ASSERT_TRUE(loaded);
    // Read back from the file, the type is still empty. It was not filled in from the source,
    // whose type is "application/pdf".
    EXPECT_EQ(loaded->getContentType(), "");
    EXPECT_EQ(backups->listChildrenFor(source->getID())->size(), 2u);
}
