#include "Keldar/Data/NodeData/NodeDataInfoManager.h"

#include "Keldar/Data/LocalDataFolders.h"
#include "Keldar/Data/LocalStorage.h"
#include "Keldar/Data/tests/LocalDataTestSetup.h"
#include "Keldar/Security/Crypto.h"
#include "Keldar/Security/tests/FakeKeyList.h"
#include "Keldar/tests/TestApplication.h"
#include "Ostrum/Task/WorkQueue.h"
#include "TestSupport/Core/CoreLogCapture.h"
#include "TestSupport/TestSupport.h"

#include <boost/filesystem/operations.hpp>
#include <boost/make_shared.hpp>
#include <boost/optional/optional_io.hpp>
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <future>
#include <sstream>

using VelmorTest::CoreLogCapture;
using VelmorTest::FakeKeyList;
using VelmorTest::FakeServer;
using VelmorTest::TestApplication;
using VelmorTest::readFile;
using VelmorTest::writeFile;
using namespace Zyr::Crypto;
namespace fs = boost::filesystem;

namespace {

using Millis = boost::optional<std::int64_t>;

std::string sha1(const std::string& text)
{
    std::istringstream in(text);
    return LocalStorage::hashOfStream(in);
}

std::size_t chainLength(const NodeDataInfo& info)
{
    std::size_t length = 1;
    for (NodeDataInfoPtr parent = info.getParentInfo(); parent; parent = parent->getParentInfo()) {
        ++length;
    }
    return length;
}

ino_t inodeOf(const fs::path& path)
{
    struct stat st {};
    ::stat(path.c_str(), &st);
    return st.st_ino;
}

class NodeDataInfoManagerTest : public ::testing::Test {
protected:
    void TearDown() override
    {
        TestApplication::instance().setServer({});
        TestApplication::instance().setKeyList({});
    }

    // Data files and info records are encrypted from now on.
    void encrypting()
    {
        TestApplication::instance().setKeyList(boost::make_shared<FakeKeyList>(true));
        TestApplication::instance().setServer(FakeServer::withDeviceEncryption(true));
    }

    void writeData(const std::string& content)
    {
        LocalStorage().openWriteWithTruncate(BinaryData, dataFile, [&](OutputStreamPtr out) { out->get() << content; });
    }

    // Every task posted before has run once this returns.
    static void drainSequentialQueue()
    {
        std::promise<void> done;
        WorkQueue::sharedInstance().performSequential([&done] { done.set_value(); });
        ASSERT_EQ(done.get_future().wait_for(std::chrono::seconds(30)), std::future_status::ready);
    }

    static NodeDataInfo get(const boost::shared_future<NodeDataInfo>& future)
    {
        EXPECT_TRUE(future.wait_for(boost::chrono::seconds(30)) == boost::future_status::ready);
        return future.get();
    }

    VelmorTest::TempDir dir;
    const fs::path dataFile = dir / "doc1";
    const NodeDataInfoManagerPtr manager = NodeDataInfoManager::make();
};

TEST_F(NodeDataInfoManagerTest, TheInfoFileLiesInTheInfoFolderBesideTheDataFile)
{
    EXPECT_EQ(NodeDataInfoManager::getInfoPath("F/doc1"), fs::path("F/Info/doc1"));
    try {
        NodeDataInfoManager::getInfoPath("");
        ADD_FAILURE();
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "dataFile path was empty trying to calculate info path");
    }
    // A file standing where the folder belongs gives way to the folder.
    writeFile(dir / "Info", "in the way");
    EXPECT_EQ(NodeDataInfoManager::getInfoPath(dataFile), dir / "Info" / "doc1");
    EXPECT_TRUE(fs::is_directory(dir / "Info"));
}

TEST_F(NodeDataInfoManagerTest, ReadCreatesTheRecordWithTheDigestOfThePlainContent)
{
    encrypting();
    writeData("the document's content");
    ASSERT_NE(readFile(dataFile), "the document's content");

    const NodeDataInfo info = get(manager->read(dataFile));
    EXPECT_EQ(info.getDataHash(), sha1("the document's content"));
    EXPECT_FALSE(info.getParentInfo());
    EXPECT_EQ(info.getIsEncrypted(), boost::none);
    EXPECT_EQ(info.getDownloadTime(), boost::none);

    const fs::path infoPath = dir / "Info" / "doc1";
    ASSERT_TRUE(fs::is_regular_file(infoPath));
    // Stored under the node-state key, not as a readable archive.
    EXPECT_EQ(readFile(infoPath).find("serialization::archive"), std::string::npos);
    const NodeDataInfoPtr again = manager->readIfExists(dataFile);
    ASSERT_TRUE(again);
    EXPECT_EQ(again->getDataHash(), info.getDataHash());
}

TEST_F(NodeDataInfoManagerTest, AMissingDataFileGetsAnEmptyDigest)
{
    EXPECT_EQ(get(manager->read(dataFile)).getDataHash(), std::string());
}

TEST_F(NodeDataInfoManagerTest, AReadAfterAnUpdateSeesTheUpdate)
{
    auto parent = boost::make_shared<NodeDataInfo>(NodeDataInfoPtr(), std::string("old"), false, 1);
    manager->update(dataFile, NodeDataInfo(parent, std::string("new"), true, 1700000000000LL));
    const NodeDataInfo info = get(NodeDataInfoManager::make()->read(dataFile));
    EXPECT_EQ(info.getDataHash(), std::string("new"));
    EXPECT_EQ(info.getIsEncrypted(), true);
    EXPECT_EQ(info.getDownloadTime(), Millis(1700000000000LL));
    ASSERT_TRUE(info.getParentInfo());
    EXPECT_EQ(info.getParentInfo()->getDataHash(), std::string("old"));
}

TEST_F(NodeDataInfoManagerTest, ANewGenerationOnlyForChangedContent)
{
    writeData("first");
    ASSERT_EQ(chainLength(get(manager->read(dataFile))), 1U);

    writeData("second");
    manager->createNewGenerationIfChanged(dataFile);
    manager->createNewGenerationIfChanged(dataFile);
    NodeDataInfo info = get(manager->read(dataFile));
    EXPECT_EQ(chainLength(info), 2U);
    EXPECT_EQ(info.getDataHash(), sha1("second"));
    EXPECT_EQ(info.getParentInfo()->getDataHash(), sha1("first"));

    writeData("third");
    manager->createNewGenerationIfChanged(dataFile);
    // The task hashes the file when it runs: let it see "third" first.
    drainSequentialQueue();
    writeData("fourth");
    manager->createNewGenerationIfChanged(dataFile);
    info = get(manager->read(dataFile));
    EXPECT_EQ(chainLength(info), 4U);
    EXPECT_EQ(info.getDataHash(), sha1("fourth"));
    EXPECT_EQ(info.getParentInfo()->getParentInfo()->getParentInfo()->getDataHash(), sha1("first"));
}

TEST_F(NodeDataInfoManagerTest, UpdatingTheHashKeepsEverythingElse)
{
    writeData("first");
    auto parent = boost::make_shared<NodeDataInfo>(NodeDataInfoPtr(), std::string("older"), boost::none, boost::none);
    manager->update(dataFile, NodeDataInfo(parent, sha1("first"), true, 99));
    drainSequentialQueue();
    const fs::path infoPath = dir / "Info" / "doc1";
    const ino_t before = inodeOf(infoPath);

    manager->updateHashOnly(dataFile);
    drainSequentialQueue();
    EXPECT_EQ(inodeOf(infoPath), before) << "unchanged content rewrote the record";

    writeData("changed");
    manager->updateHashOnly(dataFile);
    const NodeDataInfo info = get(manager->read(dataFile));
    EXPECT_EQ(info.getDataHash(), sha1("changed"));
    EXPECT_EQ(info.getIsEncrypted(), true);
    EXPECT_EQ(info.getDownloadTime(), Millis(99));
    ASSERT_TRUE(info.getParentInfo());
    EXPECT_EQ(info.getParentInfo()->getDataHash(), std::string("older"));
    EXPECT_EQ(chainLength(info), 2U);
}

TEST_F(NodeDataInfoManagerTest, ACorruptInfoFileBreaksThePromise)
{
    fs::create_directories(dir / "Info");
    writeFile(dir / "Info" / "doc1", "not an archive");
    CoreLogCapture capture;

    const boost::shared_future<NodeDataInfo> future = manager->read(dataFile);
    EXPECT_THROW(get(future), boost::broken_promise);
    EXPECT_FALSE(capture.onChannel("NodeDataInfoReadOrCreate").empty());

    EXPECT_FALSE(manager->readIfExists(dataFile));
    EXPECT_FALSE(capture.onChannel("NodeDataInfoManager").empty());

    // The hash tasks stop after the failed read and write nothing.
    manager->createNewGenerationIfChanged(dataFile);
    manager->updateHashOnly(dataFile);
    drainSequentialQueue();
    EXPECT_EQ(readFile(dir / "Info" / "doc1"), "not an archive");
}

TEST_F(NodeDataInfoManagerTest, ReadIfExistsNeverCreatesAndRemoveForgets)
{
    CoreLogCapture capture;
    EXPECT_FALSE(manager->readIfExists(dataFile));
    EXPECT_FALSE(fs::exists(dir / "Info" / "doc1"));

    manager->remove(dataFile);
    drainSequentialQueue();
    EXPECT_TRUE(capture.onChannel("NodeDataInfoRemove").empty());

    get(manager->read(dataFile));
    ASSERT_TRUE(manager->readIfExists(dataFile));
    manager->remove(dataFile);
    drainSequentialQueue();
    EXPECT_FALSE(fs::exists(dir / "Info" / "doc1"));
    EXPECT_FALSE(manager->readIfExists(dataFile));
}

// The files of the local data folders are stored as their folder says,
// whatever the binary-data key type's rule says when they are hashed.
TEST_F(NodeDataInfoManagerTest, LocalDataFilesAreHashedAsTheirFolderStoresThem)
{
    VelmorTest::installKeyList();
    const std::string content = "a local document";
    const fs::path plainFile = LocalDataFolders::getPlaintextDataFolder() / "3f1c1a52-0000-4000-8000-00000000000a";
    writeFile(plainFile, content);
    const fs::path encryptedFile = LocalDataFolders::getEncryptedDataFolder() / "3f1c1a52-0000-4000-8000-00000000000b";
    VelmorTest::writeEncryptedFile(encryptedFile, content, LocalDataFolders::getBinaryDataKey());

    // A plain file while an encrypting server is current.
    VelmorTest::useServerPolicy(true, true);
    ASSERT_TRUE(useEncryption(BinaryData));
    EXPECT_EQ(get(manager->read(plainFile)).getDataHash(), sha1(content));
    // An encrypted file after that server has gone.
    VelmorTest::useNoServer();
    ASSERT_FALSE(useEncryption(BinaryData));
    EXPECT_EQ(get(manager->read(encryptedFile)).getDataHash(), sha1(content));
    // A local policy allowing encryption keeps new files plain, and the key
    // type's rule encrypting.
    VelmorTest::useServerPolicy(false, true);
    ASSERT_TRUE(useEncryption(BinaryData));
    writeFile(plainFile, content + " changed");
    manager->updateHashOnly(plainFile);
    drainSequentialQueue();
    const NodeDataInfoPtr info = manager->readIfExists(plainFile);
    ASSERT_TRUE(info);
    EXPECT_EQ(info->getDataHash(), sha1(content + " changed"));
}

} // namespace
