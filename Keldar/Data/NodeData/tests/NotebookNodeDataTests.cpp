#include "Keldar/Data/NodeData/NotebookNodeData.h"

#include "Keldar/Data/Annotation/DocumentAnnotationManager.h"
#include "Keldar/Data/Node.h"
#include "Keldar/Data/NodeClass.h"
#include "Keldar/Data/NodeFactory.h"
#include "Keldar/Data/NodeIDTypes.h"
#include "Keldar/Data/NodeSource/NodeSource.h"
#include "Keldar/Data/XML/NotebookHTML.h"
#include "Keldar/Data/XML/SimpleXMLProcessor.h"
#include "Keldar/Data/XML/tests/NotebookPages.h"
#include "Keldar/Data/tests/LocalDataTestSetup.h"
#include "Keldar/tests/TestApplication.h"
#include "TestSupport/Core/CoreLogCapture.h"
#include "TestSupport/TestSupport.h"

#include <boost/filesystem/operations.hpp>
#include <boost/make_shared.hpp>
#include <boost/optional/optional_io.hpp>
#include <gtest/gtest.h>

using namespace VelmorTest;
namespace fs = boost::filesystem;

namespace {

const std::string kOldNotebook = "<html><head><title>Old</title></head><body><p>notes</p></body></html>";

// The notebook's processing step, called directly.
class StepNotebookNodeData : public NotebookNodeData {
public:
    using NotebookNodeData::NotebookNodeData;
    using NotebookNodeData::implStartProcessing;
};

// Serves the one notebook node of the test.
class OneNotebookSource : public NodeSource {
public:
    NodePtr getNode(const NodeID& id) override { return node && node->getID() == id ? node : NodePtr(); }
    NodePtr node;
};

class NotebookNodeDataTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        showNotebookDebugLines();
        installKeyList();
        useServerPolicy(true, true);
        useShippedResources();
        app.setLocalDocumentAnnotationManager(localManager);
        NodeFactory::setSharedInstance(factory);
        factory->registerNodeSourceFor(&source, NodeClasses::NotebookFile);
        source.node = boost::make_shared<Node>(id, "Notebook");
    }
    void TearDown() override
    {
        factory->unregister(static_cast<const NodeSource*>(&source));
        app.setLocalDocumentAnnotationManager(nullptr);
        server->dataStore.reset();
    }

    boost::shared_ptr<StepNotebookNodeData> dataAt(const fs::path& path)
    {
        return boost::make_shared<StepNotebookNodeData>(id, path, true, source.node);
    }

    TempDir dir;
    TestApplication& app = TestApplication::instance();
    const NodeIDConcreteType<NodeIDTypes::NotebookFile_type> id{11};
    DocumentAnnotationManagerPtr localManager = boost::make_shared<DocumentAnnotationManager>(dir / "documents");
    NodeFactoryPtr factory = boost::make_shared<NodeFactory>();
    OneNotebookSource source;
    boost::shared_ptr<FakeServer> server = boost::make_shared<FakeServer>();
};

} // namespace

TEST_F(NotebookNodeDataTest, AnOldNotebookIsUpgradedOnceByTheManagerThatHoldsItsFile)
{
    const DocumentAnnotationManagerPtr storeManager = boost::make_shared<DocumentAnnotationManager>(dir / "store");
    auto dataStore = boost::make_shared<FakeDataStore>();
    dataStore->documentAnnotationManager = storeManager;

    for (const bool onServer : {false, true}) {
        SCOPED_TRACE(onServer);
        const DocumentAnnotationManagerPtr manager = onServer ? storeManager : localManager;
        if (onServer) {
            server->dataStore = dataStore;
            source.node->setServerPtr(server);
        }
        const fs::path notebook = dir / (onServer ? "server.note.html" : "local.note.html");
        writeStoredFile(notebook, kOldNotebook, Zyr::Crypto::KeyType::BinaryData);
        writeFile(manager->getSavePath(id), "AB");
        const auto data = dataAt(notebook);

        EXPECT_FALSE(data->implStartProcessing());
        EXPECT_FALSE(fs::exists(manager->getSavePath(id)));
        EXPECT_EQ(boost::make_optional(XMLBytes{'A', 'B'}),
                  SimpleXMLProcessor::bytesForQuery(notebook, Zyr::Crypto::KeyType::BinaryData,
                                                    NotebookHTML::ANNOTATIONS_XPATH));

        // Stamped now: a second run leaves the file alone.
        const std::string upgraded = readFile(notebook);
        fs::last_write_time(notebook, 1600000000);
        CoreLogCapture log;
        EXPECT_FALSE(data->implStartProcessing());
        EXPECT_EQ(1u, log.matching("Found upgraded annotations node - taking no further action").size());
        EXPECT_EQ(upgraded, readFile(notebook));
        EXPECT_EQ(1600000000, fs::last_write_time(notebook));
    }
}

TEST_F(NotebookNodeDataTest, APageWithoutHeadKeepsItsSeparateFile)
{
    const fs::path notebook = dir / "local.note.html";
    writeStoredFile(notebook, "<p>no head</p>", Zyr::Crypto::KeyType::BinaryData);
    writeFile(localManager->getSavePath(id), "AB");
    EXPECT_FALSE(dataAt(notebook)->implStartProcessing());
    EXPECT_EQ("AB", readFile(localManager->getSavePath(id)));
}

TEST_F(NotebookNodeDataTest, AServerNotebookWithoutDataStoreIsAnError)
{
    source.node->setServerPtr(server);
    const fs::path notebook = dir / "server.note.html";
    writeStoredFile(notebook, kOldNotebook, Zyr::Crypto::KeyType::BinaryData);
    const std::string stored = readFile(notebook);

    CoreLogCapture log;
    EXPECT_TRUE(dataAt(notebook)->implStartProcessing());
    const auto errors = log.matching("but the data store isn't available");
    ASSERT_EQ(1u, errors.size());
    EXPECT_EQ("ERROR", errors[0].level);
    EXPECT_EQ("NotebookNodeData", errors[0].channel);
    EXPECT_EQ(stored, readFile(notebook));

    // An identity nothing serves.
    const NodeIDConcreteType<NodeIDTypes::NotebookFile_type> gone(12);
    CoreLogCapture missing;
    EXPECT_TRUE(boost::make_shared<StepNotebookNodeData>(gone, notebook, true, NodePtr())->implStartProcessing());
    EXPECT_EQ(1u, missing.matching("Couldn't check for upgraded annotations - couldn't find node for ID NotebookFile-12")
                      .size());
}
