#include "Keldar/Data/Annotation/DocumentAnnotationManager.h"

#include "Keldar/Data/Annotation/AnnotationSpecifier.h"
#include "Keldar/Data/ContentTypes.h"
#include "Keldar/Data/Node.h"
#include "Keldar/Data/NodeData/NodeData.h"
#include "Keldar/Data/NodeData/NodeDataHandle.h"
#include "Keldar/Data/NodeIDTypes.h"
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

const std::string kUnstampedNotebook = "<html><head><title>Old</title></head><body><p>notes</p></body></html>";
const std::string kVersionQuery = "/html/head/meta[@name='notebook-annotation-version']/@content";

class DocumentAnnotationManagerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        showNotebookDebugLines();
        keyList = installKeyList();
        useServerPolicy(true, true);
        useShippedResources();
        app.setDataStore(dataStore);
    }
    void TearDown() override { app.setDataStore(nullptr); }

    // A node whose data is read from `dataPath`.
    NodePtr nodeWithData(const NodeID& id, const std::string& contentType, const fs::path& dataPath)
    {
        const NodePtr node = boost::make_shared<Node>(id, "node");
        node->setContentType(contentType);
        const auto data = boost::make_shared<NodeData>(id, dataPath, true, node);
        dataStore->nodeDataFactory->handle =
            boost::make_shared<NodeDataHandle>(data, boost::shared_future<NodeDataInfo>());
        return node;
    }

    TempDir dir;
    TestApplication& app = TestApplication::instance();
    boost::shared_ptr<FakeKeyList> keyList;
    boost::shared_ptr<FakeDataStore> dataStore = boost::make_shared<FakeDataStore>();
    DocumentAnnotationManagerPtr local = boost::make_shared<DocumentAnnotationManager>(dir / "documents");
    DocumentAnnotationManagerPtr store = boost::make_shared<DocumentAnnotationManager>(dir / "store");
};

const NodeIDConcreteType<NodeIDTypes::LocalFile_type> kLocal7(7);
const NodeIDConcreteType<NodeIDTypes::ChannelNode_type> kChannel1905(1905);

} // namespace

TEST_F(DocumentAnnotationManagerTest, ADocumentsAnnotationsAreAFileNamedAfterIt)
{
    EXPECT_EQ(dir / "documents" / "Annotations" / "LocalFile-7.annotation", local->getSavePath(kLocal7));
    EXPECT_EQ(fs::owner_all, fs::status(dir / "documents" / "Annotations").permissions());

    const NodePtr document = nodeWithData(kLocal7, "application/pdf", dir / "doc.pdf");
    AnnotationSpecifierPtr specifier = local->specifierFor(document);
    EXPECT_EQ(boost::make_optional(local->getSavePath(kLocal7)), specifier->getAnnotationPath());
    EXPECT_FALSE(specifier->getFormat());
    EXPECT_FALSE(specifier->hasAnnotations());

    writeFile(local->getSavePath(kLocal7), "marks");
    specifier = local->specifierFor(document);
    EXPECT_EQ(boost::make_optional(AnnotationSpecifier::SeparateFile), specifier->getFormat());
    EXPECT_TRUE(specifier->hasAnnotations());
    EXPECT_EQ("LocalFile-7", specifier->getNodeID()->toString());

    // Whatever stands there counts.
    fs::create_directories(store->getSavePath(kLocal7));
    EXPECT_TRUE(store->hasAnnotationsFor(kLocal7));
    EXPECT_EQ(boost::make_optional(AnnotationSpecifier::SeparateFile), store->specifierFor(document)->getFormat());
}

TEST_F(DocumentAnnotationManagerTest, ANotebooksAnnotationsAreInsideIt)
{
    const fs::path dataPath = dir / "data" / "nb.note.html";
    struct Case {
        NodeIDPtr id;
        std::string contentType;
    };
    const Case cases[] = {
        {boost::make_shared<NodeIDConcreteType<NodeIDTypes::NotebookFile_type>>(3), "text/html"},
        {boost::make_shared<NodeIDConcreteType<NodeIDTypes::ChannelNode_type>>(4),
         ContentTypes::application_x_velmorlabs_notebook},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id->toString());
        // A separate file of the old format does not change where they are.
        writeFile(local->getSavePath(*c.id), "old marks");
        const AnnotationSpecifierPtr specifier = local->specifierFor(nodeWithData(*c.id, c.contentType, dataPath));
        EXPECT_EQ(boost::make_optional(dataPath), specifier->getAnnotationPath());
        EXPECT_EQ(boost::make_optional(AnnotationSpecifier::EmbeddedInNotebook), specifier->getFormat());
    }
}

TEST_F(DocumentAnnotationManagerTest, ANullNodeIsRefused)
{
    CoreLogCapture log;
    EXPECT_THROW(local->specifierFor(nullptr), DocumentAnnotationManager::NodeNotAvailable);
    EXPECT_EQ(1u, log.matching("Unable to get node! Throwing NodeNotAvailable exception").size());
}

TEST_F(DocumentAnnotationManagerTest, ExportMovesTheFileToTheOtherManager)
{
    writeFile(local->getSavePath(kLocal7), "marks");
    local->exportNodeAnnotations(kLocal7, local, kLocal7);
    EXPECT_EQ("marks", readFile(local->getSavePath(kLocal7)));

    writeFile(store->getSavePath(kChannel1905), "someone else's");
    EXPECT_THROW(local->exportNodeAnnotations(kChannel1905, store, kLocal7), fs::filesystem_error);
    EXPECT_EQ("marks", readFile(local->getSavePath(kLocal7)));
    EXPECT_EQ("someone else's", readFile(store->getSavePath(kChannel1905)));

    fs::remove(store->getSavePath(kChannel1905));
    local->exportNodeAnnotations(kChannel1905, store, kLocal7);
    EXPECT_FALSE(fs::exists(local->getSavePath(kLocal7)));
    EXPECT_EQ(dir / "store" / "Annotations" / "ChannelNode-1905.annotation", store->getSavePath(kChannel1905));
    EXPECT_EQ("marks", readFile(store->getSavePath(kChannel1905)));

    // Nothing left to move.
    local->exportNodeAnnotations(kChannel1905, store, kLocal7);
    EXPECT_EQ("marks", readFile(store->getSavePath(kChannel1905)));
}

TEST_F(DocumentAnnotationManagerTest, UpgradeEmbedsTheSeparateFileAndRemovesIt)
{
    const fs::path notebook = dir / "data" / "nb.note.html";
    writeStoredFile(notebook, kUnstampedNotebook, Zyr::Crypto::KeyType::BinaryData);
    writeFile(local->getSavePath(kLocal7), std::string("\x10\xFF\x00\x41", 4));

    local->upgradeNotebookAnnotations(kLocal7, notebook);

    EXPECT_FALSE(fs::exists(local->getSavePath(kLocal7)));
    EXPECT_EQ(boost::make_optional(std::string("2")),
              SimpleXMLProcessor::stringForQuery(notebook, Zyr::Crypto::KeyType::BinaryData, kVersionQuery));
    EXPECT_EQ(boost::make_optional(XMLBytes{0x10, 0xFF, 0x00, 0x41}),
              SimpleXMLProcessor::bytesForQuery(notebook, Zyr::Crypto::KeyType::BinaryData,
                                                NotebookHTML::ANNOTATIONS_XPATH));
    NotebookHTML page(LocalStorage().openRead(notebook, Zyr::Crypto::KeyType::BinaryData));
    EXPECT_EQ((std::vector<std::string>{"p", "script#velmorlabs-notebook-annotations=EP8AQQ=="}),
              elementChildren(page, "/html/body"));

    // Without a separate file the page is still brought to the format.
    const fs::path other = dir / "data" / "other.note.html";
    writeStoredFile(other, kUnstampedNotebook, Zyr::Crypto::KeyType::BinaryData);
    local->upgradeNotebookAnnotations(kChannel1905, other);
    NotebookHTML stamped(LocalStorage().openRead(other, Zyr::Crypto::KeyType::BinaryData));
    EXPECT_NE(nullptr, stamped.getFirstNodeForXPath(NotebookHTML::VERSION_XPATH));
    EXPECT_EQ((std::vector<std::string>{"p", "script#velmorlabs-notebook-annotations="}),
              elementChildren(stamped, "/html/body"));
}

TEST_F(DocumentAnnotationManagerTest, AFailedUpgradeLeavesNotebookAndSeparateFile)
{
    const fs::path notebook = dir / "data" / "nb.note.html";
    const fs::path separate = local->getSavePath(kLocal7);
    writeFile(separate, "marks");

    // A page without a body cannot take the annotations: it is restamped,
    // but the separate file stays their only copy.
    writeStoredFile(notebook, "<html><head><title>t</title></head></html>", Zyr::Crypto::KeyType::BinaryData);
    local->upgradeNotebookAnnotations(kLocal7, notebook);
    EXPECT_EQ("marks", readFile(separate));

    // A notebook that cannot be read.
    writeStoredFile(notebook, kUnstampedNotebook, Zyr::Crypto::KeyType::BinaryData);
    const std::string stored = readFile(notebook);
    keyList->setLoaded(false);
    {
        CoreLogCapture log;
        local->upgradeNotebookAnnotations(kLocal7, notebook);
        const auto errors = log.matching("Exception upgrading notebook annotations at " + notebook.string());
        ASSERT_EQ(1u, errors.size());
        EXPECT_EQ("DocumentAnnotationManager", errors[0].channel);
    }
    EXPECT_EQ(stored, readFile(notebook));
    EXPECT_EQ("marks", readFile(separate));
    keyList->setLoaded(true);

    // A notebook whose reading fails: nothing of it is written back. (The
    // link leads to a folder, which opens but cannot be read.)
    const fs::path link = dir / "data" / "link.note.html";
    fs::create_directories(dir / "folder");
    fs::create_symlink(dir / "folder", link);
    {
        CoreLogCapture log;
        local->upgradeNotebookAnnotations(kLocal7, link);
        EXPECT_EQ(1u, log.matching("Reading the HTML stream failed; the page is not kept").size());
        EXPECT_EQ(1u, log.matching("Exception upgrading notebook annotations at " + link.string()).size());
    }
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_EQ("marks", readFile(separate));

    // A separate file that cannot be read: the notebook is not rewritten
    // without it and the file is not removed.
    fs::remove(separate);
    fs::create_directories(separate);
    writeFile(separate / "inner", "marks");
    {
        CoreLogCapture log;
        local->upgradeNotebookAnnotations(kLocal7, notebook);
        EXPECT_EQ(1u, log.matching("Exception upgrading notebook annotations at " + notebook.string()).size());
    }
    EXPECT_EQ(stored, readFile(notebook));
    EXPECT_EQ("marks", readFile(separate / "inner"));
    fs::remove_all(separate);
    writeFile(separate, "marks");

    // A stylesheet that cannot be read.
    TempDir emptyResources;
    ::setenv("VELMOR_RESOURCE_DIR", emptyResources.str().c_str(), 1);
    local->upgradeNotebookAnnotations(kLocal7, notebook);
    EXPECT_EQ(stored, readFile(notebook));
    EXPECT_EQ("marks", readFile(separate));
}
