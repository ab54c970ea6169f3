#include "Keldar/Data/LocalStorage.h"
#include "TestSupport/TestSupport.h"

#include <gtest/gtest.h>

#include <boost/filesystem/operations.hpp>

namespace {

using VelmorTest::TempDir;
using VelmorTest::readFile;
using VelmorTest::writeFile;
namespace fs = boost::filesystem;

TEST(LocalStorageTest, WritesPrivateFilesInPrivateFolders)
{
    TempDir dir;
    const auto path = dir / "x/y/file";
    {
        auto out = LocalStorage().openWrite(path, Zyr::Crypto::NodeState, path, LocalStorage::CreateBehaviour::CreateNew);
        out->get() << "bytes";
    }
    EXPECT_EQ(readFile(path), "bytes");
    EXPECT_EQ(fs::status(path).permissions(), fs::owner_read | fs::owner_write);
    EXPECT_EQ(fs::status(dir / "x").permissions(), fs::owner_all);
    EXPECT_EQ(fs::status(dir / "x/y").permissions(), fs::owner_all);
}

TEST(LocalStorageTest, CreateBehavioursCheckTheTarget)
{
    TempDir dir;
    writeFile(dir / "full", "1");
    writeFile(dir / "empty", "");
    LocalStorage storage;
    const auto plain = Zyr::Crypto::Unencrypted;
    EXPECT_THROW(storage.openWrite(dir / "full", plain, dir / "full", LocalStorage::CreateNew), LocalStorage::FileAlreadyExists);
    EXPECT_THROW(storage.openWrite(dir / "full", plain, dir / "full", LocalStorage::ReuseEmpty), LocalStorage::FileNotEmpty);
    EXPECT_THROW(storage.openWrite(dir / "none", plain, dir / "none", LocalStorage::ReuseEmpty), LocalStorage::FileDoesNotExist);
    EXPECT_EQ(readFile(dir / "full"), "1");
    EXPECT_NO_THROW(storage.openWrite(dir / "empty", plain, dir / "empty", LocalStorage::ReuseEmpty));
    storage.openWrite(dir / "full", plain, dir / "full", LocalStorage::Truncate)->get() << "2";
    EXPECT_EQ(readFile(dir / "full"), "2");
}

TEST(LocalStorageTest, ReadingAMissingFileThrows)
{
    TempDir dir;
    EXPECT_THROW(LocalStorage().openRead(dir / "none", Zyr::Crypto::Unencrypted), LocalStorage::FileOpenError);
    writeFile(dir / "f", "abc");
    std::string text;
    LocalStorage().openRead(dir / "f", Zyr::Crypto::Unencrypted)->get() >> text;
    EXPECT_EQ(text, "abc");
}

} // namespace
