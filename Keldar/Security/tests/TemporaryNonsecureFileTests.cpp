#include "Keldar/Security/TemporaryNonsecureFile.h"

#include "Keldar/Data/LocalDataStore.h"
#include "Keldar/Data/LocalStorage.h"
#include "Keldar/Data/NodeIDTypes.h"
#include "Keldar/Security/tests/FakeKeyList.h"
#include "Keldar/tests/TestApplication.h"
#include "OSX/VelmorDocsOSX/PlatformOSX/Data/DataPaths.h"
#include "TestSupport/Core/CoreLogCapture.h"
#include "TestSupport/TestSupport.h"

#include <boost/filesystem/operations.hpp>
#include <boost/make_shared.hpp>
#include <gtest/gtest.h>

#include <sys/stat.h>

using VelmorTest::CoreLogCapture;
using VelmorTest::FakeKeyList;
using VelmorTest::FakeServer;
using VelmorTest::TestApplication;
using VelmorTest::readFile;
using VelmorTest::writeFile;
using namespace Zyr::Crypto;
namespace fs = boost::filesystem;

namespace {

unsigned permissionsOf(const fs::path& path)
{
    struct stat st {};
    ::stat(path.c_str(), &st);
    return st.st_mode & 07777;
}

const NodeIDConcreteType<NodeIDTypes::ChannelNode_type> channelNode(12);
const NodeIDConcreteType<NodeIDTypes::LocalFile_type> localFile(34);

// Answers only which folder is the encrypted one.
class FolderRuleLocalDataStore : public LocalDataStore {
public:
    explicit FolderRuleLocalDataStore(fs::path encryptedFolder) : encryptedFolder_(std::move(encryptedFolder)) {}

    bool isLocalDataPathEncrypted(const fs::path& path) override { return path.parent_path() == encryptedFolder_; }

    NodePtr getNode(const NodeID&) override { return {}; }
    NodePtr moveFileIntoLocalStore(const fs::path&, const std::string&) override { return {}; }
    NodePtr copyFileIntoLocalStore(const fs::path&, const std::string&) override { return {}; }
    NodePtr createNewNotebook(const std::string&, const NodePtr&) override { return {}; }
    NodePtr makeLocalNodeFrom(const NodePtr&) override { return {}; }
    NodePtr makeLocalNodeFrom(const NodePtr&, const NodeID&, InputStreamPtr, LocalStorage::ClosesInputStream) override
    {
        return {};
    }
    fs::path pathToNodeData(const NodePtr&) override { return {}; }
    void saveLocalNode(const NodePtr&) override {}
    void setAncestorForNode(const NodePtr&, const NodePtr&) override {}
    NodeIDListPtr listChildrenFor(const NodeID&) override { return {}; }
    Time::SteadyTimePoint getChildListExpiryFor(const NodeID&, Time::SteadyTimePoint since) override { return since; }

private:
    const fs::path encryptedFolder_;
};

class TemporaryNonsecureFileTest : public ::testing::Test {
protected:
    void TearDown() override
    {
        TestApplication::instance().setServer({});
        TestApplication::instance().setKeyList({});
        TestApplication::instance().setLocalDataStore({});
    }

    void encrypting()
    {
        TestApplication::instance().setKeyList(boost::make_shared<FakeKeyList>(true));
        TestApplication::instance().setServer(FakeServer::withDeviceEncryption(true));
    }

    fs::path storeDocument(const std::string& content)
    {
        const fs::path path = dir / "data" / "doc";
        LocalStorage().openWriteWithTruncate(BinaryData, path, [&](OutputStreamPtr out) { out->get() << content; });
        return path;
    }

    const fs::path nonsecure = DataPaths::getNonsecureFilePath();
    VelmorTest::TempDir dir;
};

TEST_F(TemporaryNonsecureFileTest, APlainCopyOfAnEncryptedDocumentGoesWithItsLastHolder)
{
    encrypting();
    const fs::path source = storeDocument("confidential content");
    ASSERT_NE(readFile(source), "confidential content");

    auto copy = boost::make_shared<TemporaryNonsecureFile>(source, "Report.pdf", channelNode);
    const fs::path path = copy->getNonsecureFilePath();
    EXPECT_EQ(path.filename(), "Report.pdf");
    EXPECT_EQ(path.parent_path().parent_path(), nonsecure);
    EXPECT_EQ(path.parent_path().filename().string().size(), 36U);
    EXPECT_FALSE(fs::exists(path));

    EXPECT_TRUE(copy->createNonsecureFile());
    EXPECT_EQ(readFile(path), "confidential content");
    EXPECT_EQ(permissionsOf(path), 0600U);
    EXPECT_EQ(permissionsOf(nonsecure), 0700U);

    // Written again over the old copy.
    EXPECT_TRUE(copy->createNonsecureFile());
    EXPECT_EQ(readFile(path), "confidential content");

    auto holder = copy;
    copy.reset();
    EXPECT_TRUE(fs::exists(path));
    holder.reset();
    EXPECT_FALSE(fs::exists(path));
    EXPECT_FALSE(fs::exists(path.parent_path()));
    EXPECT_TRUE(fs::exists(nonsecure));
}

// Large copies decrypt on a second thread while this one writes: every
// byte arrives, in order, also past a last part-filled block.
TEST_F(TemporaryNonsecureFileTest, ALargeDocumentIsCopiedWholeAndInOrder)
{
    encrypting();
    std::string content((9u << 20) + 12345, '\0');
    for (std::size_t i = 0; i < content.size(); ++i) {
        content[i] = static_cast<char>((i * 2654435761u) >> 13);
    }
    const fs::path source = storeDocument(content);
    const auto copy = boost::make_shared<TemporaryNonsecureFile>(source, "Survey.bin", channelNode);
    ASSERT_TRUE(copy->createNonsecureFile());
    EXPECT_TRUE(readFile(copy->getNonsecureFilePath()) == content);
}

TEST_F(TemporaryNonsecureFileTest, AMissingConfigurationFolderIsMadePrivate)
{
    const mode_t umask = ::umask(022);
    ASSERT_FALSE(fs::exists(DataPaths::getConfigPath()));
    const TemporaryNonsecureFile empty("note.txt");
    ::umask(umask);
    EXPECT_TRUE(fs::exists(empty.getNonsecureFilePath()));
    EXPECT_EQ(permissionsOf(DataPaths::getConfigPath()), 0700U);
    EXPECT_EQ(permissionsOf(nonsecure), 0700U);
}

TEST_F(TemporaryNonsecureFileTest, ALocalDocumentIsReadAsItsFolderIsStored)
{
    encrypting();
    TestApplication::instance().setLocalDataStore(boost::make_shared<FolderRuleLocalDataStore>(dir / "Encrypted"));
    fs::create_directories(dir / "Plain");
    writeFile(dir / "Plain" / "local", "plain local bytes");
    LocalStorage().openWriteWithTruncate(BinaryData, dir / "Encrypted" / "local",
                                         [](OutputStreamPtr out) { out->get() << "encrypted local bytes"; });

    auto plain = boost::make_shared<TemporaryNonsecureFile>(dir / "Plain" / "local", "a.txt", localFile);
    auto encrypted = boost::make_shared<TemporaryNonsecureFile>(dir / "Encrypted" / "local", "b.txt", localFile);
    plain->createNonsecureFile();
    encrypted->createNonsecureFile();
    EXPECT_EQ(readFile(plain->getNonsecureFilePath()), "plain local bytes");
    EXPECT_EQ(readFile(encrypted->getNonsecureFilePath()), "encrypted local bytes");
}

TEST_F(TemporaryNonsecureFileTest, ServerTitlesStayInsideTheNonsecureFolder)
{
    const fs::path source = storeDocument("x");
    for (const std::string title : {"../x", "..", ".", "", "a/../../b", "/etc/passwd"}) {
        auto copy = boost::make_shared<TemporaryNonsecureFile>(source, title, channelNode);
        const fs::path path = copy->getNonsecureFilePath();
        EXPECT_EQ(path.parent_path().parent_path(), nonsecure) << title;
        EXPECT_NE(path.filename(), "..") << title;
        EXPECT_NE(path.filename(), ".") << title;
        copy->createNonsecureFile();
        EXPECT_EQ(readFile(path), "x") << title;
    }
    auto child = boost::make_shared<TemporaryNonsecureFile>(boost::make_shared<TemporaryNonsecureFile>("Folder", true),
                                                            "../escape", false);
    EXPECT_EQ(child->getNonsecureFilePath().filename(), ".._escape");
}

TEST_F(TemporaryNonsecureFileTest, TwoCopiesOfOneNameDoNotMeet)
{
    const fs::path source = storeDocument("same");
    auto first = boost::make_shared<TemporaryNonsecureFile>(source, "a.txt", channelNode);
    auto second = boost::make_shared<TemporaryNonsecureFile>(source, "a.txt", channelNode);
    EXPECT_NE(first->getNonsecureFilePath(), second->getNonsecureFilePath());
    first->createNonsecureFile();
    second->createNonsecureFile();
    first.reset();
    EXPECT_EQ(readFile(second->getNonsecureFilePath()), "same");
}

TEST_F(TemporaryNonsecureFileTest, AFolderCopyGoesWithItsContents)
{
    const fs::path source = storeDocument("inside");
    auto folder = boost::make_shared<TemporaryNonsecureFile>("Folder", true);
    EXPECT_TRUE(fs::is_directory(folder->getNonsecureFilePath()));
    EXPECT_TRUE(fs::is_empty(folder->getNonsecureFilePath()));

    auto sub = boost::make_shared<TemporaryNonsecureFile>(folder, "Sub", true);
    auto empty = boost::make_shared<TemporaryNonsecureFile>(sub, "empty.txt", false);
    auto file = boost::make_shared<TemporaryNonsecureFile>(folder, source, "doc.txt", channelNode);
    file->createNonsecureFile();
    sub->children.push_back(empty);
    folder->children.push_back(sub);
    folder->children.push_back(file);
    EXPECT_EQ(empty->getNonsecureFilePath(), folder->getNonsecureFilePath() / "Sub" / "empty.txt");
    EXPECT_EQ(readFile(empty->getNonsecureFilePath()), "");
    EXPECT_EQ(readFile(file->getNonsecureFilePath()), "inside");

    const fs::path folderPath = folder->getNonsecureFilePath();
    sub.reset();
    empty.reset();
    file.reset();
    folder.reset();
    EXPECT_FALSE(fs::exists(folderPath));
    // Its contents go first, so its random-id folder goes too.
    EXPECT_FALSE(fs::exists(folderPath.parent_path()));
    EXPECT_TRUE(fs::exists(nonsecure));
}

TEST_F(TemporaryNonsecureFileTest, AMissingSourceIsAnOpenError)
{
    auto copy = boost::make_shared<TemporaryNonsecureFile>(dir / "missing", "a.txt", channelNode);
    CoreLogCapture capture;
    EXPECT_THROW(copy->createNonsecureFile(), LocalStorage::FileOpenError);
    const auto lines = capture.onChannel("TemporaryNonsecureFile");
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.front().level, "ERROR");
    EXPECT_NE(lines.front().message.find("Exception creating nonsecure file"), std::string::npos);
}

TEST_F(TemporaryNonsecureFileTest, TheBaseFolderIsEmptiedWhole)
{
    CoreLogCapture capture;
    TemporaryNonsecureFile::deleteNonsecureBaseFolder();
    EXPECT_TRUE(capture.onChannel("TemporaryNonsecureFile").empty());

    auto copy = boost::make_shared<TemporaryNonsecureFile>("left over.txt");
    ASSERT_TRUE(fs::exists(copy->getNonsecureFilePath()));
    TemporaryNonsecureFile::deleteNonsecureBaseFolder();
    EXPECT_FALSE(fs::exists(nonsecure));
    copy.reset();
    EXPECT_TRUE(capture.onChannel("TemporaryNonsecureFile").empty());
}

} // namespace
