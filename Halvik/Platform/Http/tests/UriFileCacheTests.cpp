/*
 * Runs the file cache against a real temporary folder and checks both its answers and the files it
 * leaves there. An entry is a content file named by the hex form of its key, with a ".metadata"
 * file beside it that holds the ETag. The cache also keeps a list of entries with sizes, oldest
 * first, which drives the counts and the trimming. Several tests change the folder directly,
 * either before the cache is built, to test how it lists what it finds, or afterwards, to show
 * which answers come from the files and which from the list.
 */
#include "Halvik/Platform/Http/UriFileCache.h"
#include "Halvik/Platform/PlatformServices.h"
#include "Halvik/iOS/PlatformIOS/BytesIOS.h"
#include "Halvik/iOS/PlatformIOS/EncryptionIOS.h"
#include "Halvik/iOS/PlatformIOS/FilesystemIOS.h"
#include "Halvik/iOS/PlatformIOS/JsonIOS.h"
#include "Halvik/Util/Log.h"
#include "TestSupport/LogCapture.h"
#include "TestSupport/TestSupport.h"

#include <boost/filesystem.hpp>
#include <gtest/gtest.h>

#include <ctime>

namespace {

namespace fs = boost::filesystem;
using Halvik::UriFileCache;

// The file name is each byte of the key as two lower-case hex digits: "h" is 68, "t" is 74, "/" is
// 2f. The 15 characters give 30 digits, and characters such as "/" and "?" never reach the file
// system.
const std::string kUri = "https://h/x?a=1";
const std::string kHex = "68747470733a2f2f682f783f613d31";

class UriFileCacheTest : public ::testing::Test {
protected:
    UriFileCacheTest()
    {
        services.setFilesystem(filesystem);
        services.setJsonService(std::make_shared<Halvik::JsonIOS>(filesystem));
        services.setEncryption(std::make_shared<Halvik::EncryptionIOS>());
    }

    // Each call builds a new cache over the same folder. Files that the cache should find at
    // construction have to be written before this call.
    std::unique_ptr<UriFileCache> makeCache()
    {
        return std::make_unique<UriFileCache>(std::make_shared<Halvik::FilePath>(root.string(), filesystem), services);
    }
    static Halvik::BytesIOS bytes(const std::string& text) { return Halvik::BytesIOS(text); }
    static std::string sized(std::size_t n) { return std::string(n, 'x'); }

    // Declared before root, which is computed from it: members are initialised in the order of
    // declaration. The file system likewise has to be ready before the constructor body hands it
    // to the services.
    VelmorTest::TempDir scratch;
    fs::path root = scratch / "cache";
    std::shared_ptr<Halvik::FilesystemIOS> filesystem = std::make_shared<Halvik::FilesystemIOS>();
    Halvik::PlatformServices services;
};

TEST_F(UriFileCacheTest, PutStoresHexNamedFilesWithTheSha1AsDefaultEtag)
{
    auto cache = makeCache();
    EXPECT_EQ(cache->queue(), UriFileCache::defaultQueue());
    cache->put(kUri, bytes("cache me"));
    EXPECT_TRUE(fs::is_regular_file(root / kHex));
    EXPECT_TRUE(fs::is_regular_file(root / (kHex + ".metadata")));
    // The ".temp" name is used only while storing; a finished put leaves none behind.
    EXPECT_FALSE(fs::exists(root / (kHex + ".temp")));
    auto result = cache->get(kUri);
    ASSERT_TRUE(result);
    // No ETag was passed, so put() supplied one. Its 40 hex digits are the length of a SHA-1 hash.
    EXPECT_EQ(result->metadata().etag, "881b5767853570e9ba0d0a94df5da10620bcc6f6");
    EXPECT_EQ(result->getBytes()->toString(), "cache me");
    EXPECT_TRUE(cache->contains(kUri));
    EXPECT_EQ(cache->count(), 1);

    // An ETag given, even empty, is stored as given.
    cache->put("abc", bytes("x"), std::string());
    EXPECT_TRUE(fs::exists(root / "616263"));
    EXPECT_EQ(cache->get("abc")->metadata().etag, "");

    // The bytes are read from the file on every call.
    VelmorTest::writeFile(root / kHex, "changed");
    EXPECT_EQ(result->getBytes()->toString(), "changed");
}

TEST_F(UriFileCacheTest, WithoutItsMetadataAnEntryIsNotFoundButStillCounted)
{
    auto cache = makeCache();
    cache->put(kUri, bytes("cache me"));
    // The file is removed behind the cache's back. Lookups read the metadata and miss, while count
    // and size come from the list, which still holds the entry with the 8 bytes of "cache me".
    fs::remove(root / (kHex + ".metadata"));
    EXPECT_FALSE(cache->get(kUri));
    EXPECT_FALSE(cache->contains(kUri));
    EXPECT_EQ(cache->count(), 1);
    EXPECT_EQ(cache->sizeOfDataBytes(), 8);

    // Metadata that cannot be parsed is a miss, like metadata that is absent. Valid JSON with an
    // "etag" of the wrong type is still a hit, with an empty ETag.
    VelmorTest::writeFile(root / (kHex + ".metadata"), "not json");
    EXPECT_FALSE(cache->get(kUri));
    VelmorTest::writeFile(root / (kHex + ".metadata"), "{\"etag\": 5}");
    ASSERT_TRUE(cache->get(kUri));
    EXPECT_EQ(cache->get(kUri)->metadata().etag, "");
}

TEST_F(UriFileCacheTest, ASecondPutMovesTheEntryToTheEnd)
{
    auto cache = makeCache();
    cache->put("a", bytes(sized(10)));
    cache->put("b", bytes(sized(20)));
    // Has to replace the old record of "a" and not add one: otherwise the count would be 3 and the
    // total 40 bytes, not 30.
    cache->put("a", bytes(sized(10)), std::string("second"));
    EXPECT_EQ(cache->count(), 2);
    EXPECT_EQ(cache->get("a")->metadata().etag, "second");
    // "b" is now the oldest: trimming by 1 byte drops it alone.
    cache->trimToSize(29);
    // Had "a" kept its first place, dropping its 10 bytes would have been enough and "b" would
    // still be here.
    EXPECT_FALSE(cache->contains("b"));
    EXPECT_TRUE(cache->contains("a"));
    EXPECT_EQ(cache->count(), 1);
}

TEST_F(UriFileCacheTest, PutFileCopiesOrMoves)
{
    auto cache = makeCache();
    VelmorTest::writeFile(scratch / "copied", "copied content");
    VelmorTest::writeFile(scratch / "moved", "moved content");
    cache->putFile("c", Halvik::FilePath((scratch / "copied").string(), filesystem), "e1");
    // The final false moves the source file into the cache; without that argument the source stays
    // where it is.
    cache->putFile("m", Halvik::FilePath((scratch / "moved").string(), filesystem), "e2", false);
    EXPECT_TRUE(fs::exists(scratch / "copied"));
    EXPECT_FALSE(fs::exists(scratch / "moved"));
    EXPECT_EQ(cache->get("c")->getBytes()->toString(), "copied content");
    EXPECT_EQ(cache->get("m")->getBytes()->toString(), "moved content");
    EXPECT_EQ(cache->get("m")->metadata().etag, "e2");

    // A failing copy is logged and thrown.
    VelmorTest::HalvikLogCapture log;
    EXPECT_ANY_THROW(cache->putFile("z", Halvik::FilePath((scratch / "absent").string(), filesystem), "e3"));
    auto lines = log.matching("Unexpected error moving file into cache: ");
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].level, Halvik::ErrorLevel::warn);
    EXPECT_TRUE(lines[0].error);
}

TEST_F(UriFileCacheTest, TrimToSizeDropsTheOldestByRecordedSizes)
{
    // The trimToSize lines checked below are logged at debug level, so the flag has to be on. It
    // is shared by the whole process, hence the old value is kept.
    const bool debugWas = Halvik::Log::debugEnabled.exchange(true);
    {
        auto cache = makeCache();
        for (int size : {100, 200, 300, 400}) {
            cache->put("u" + std::to_string(size), bytes(sized(size)));
        }
        VelmorTest::HalvikLogCapture log;
        // A limit equal to the total removes nothing, but the call still logs its line, with 0
        // bytes to remove.
        cache->trimToSize(1000);
        EXPECT_EQ(cache->count(), 4);
        // 1000 - 650 leaves 350 bytes to remove. "u100" and "u200" free only 300, so "u300" goes
        // too, and 400 bytes remain: whole entries are dropped until enough is freed.
        cache->trimToSize(650);
        EXPECT_EQ(cache->count(), 1);
        EXPECT_TRUE(cache->contains("u400"));
        for (const char* gone : {"u100", "u200", "u300"}) {
            EXPECT_FALSE(cache->contains(gone)) << gone;
        }
        auto lines = log.matching("trimToSize ");
        ASSERT_EQ(lines.size(), 2u);
        EXPECT_NE(lines[0].message.find("trimToSize maximumSizeOfDataInBytes:1000 currentSize:1000 bytesNeededToRemove:0"),
                  std::string::npos);
        EXPECT_NE(lines[1].message.find("trimToSize maximumSizeOfDataInBytes:650 currentSize:1000 bytesNeededToRemove:350"),
                  std::string::npos);
        EXPECT_EQ(lines[1].level, Halvik::ErrorLevel::debug);
        EXPECT_EQ(log.matching("Removing ").size(), 3u);
    }
    Halvik::Log::debugEnabled = debugWas;
}

TEST_F(UriFileCacheTest, ANewCacheListsTheFolderOldestFirst)
{
    fs::create_directories(root / "subfolder");
    const std::time_t now = std::time(nullptr);
    struct File {
        std::string name;
        std::size_t size;
        std::time_t age;
    };
    // Ages are in seconds before now, so the order by age is "cc", "aa", "bb", which differs from
    // the order by name. The last two files are older still, but their endings keep them out of
    // the list.
    for (const File& f : {File{"aa", 20, 200}, File{"bb", 30, 100}, File{"cc", 10, 300}, File{"dd.metadata", 1, 400},
                          File{"ee.temp", 1, 500}}) {
        VelmorTest::writeFile(root / f.name, sized(f.size));
        // Set after the write, which would otherwise leave the current time on the file.
        fs::last_write_time(root / f.name, now - f.age);
    }
    // Stands for a store that was cut short. It must not be counted now, nor get in the way of the
    // put for the same key at the end.
    VelmorTest::writeFile(root / (kHex + ".temp"), "left behind");
    auto cache = makeCache();
    EXPECT_EQ(cache->count(), 3);
    // 20 + 30 + 10. The three files have no metadata and are counted all the same; the subfolder
    // is not.
    EXPECT_EQ(cache->sizeOfDataBytes(), 60);
    cache->trimToSize(50); // "cc" is the oldest
    EXPECT_FALSE(fs::exists(root / "cc"));
    EXPECT_TRUE(fs::exists(root / "aa"));
    cache->trimToSize(30); // then "aa"
    EXPECT_FALSE(fs::exists(root / "aa"));
    EXPECT_TRUE(fs::exists(root / "bb"));
    EXPECT_TRUE(fs::is_directory(root / "subfolder"));

    cache->put(kUri, bytes("fresh"));
    EXPECT_EQ(cache->get(kUri)->getBytes()->toString(), "fresh");
    EXPECT_FALSE(fs::exists(root / (kHex + ".temp")));
}

TEST_F(UriFileCacheTest, ANameTooLongForTheFileSystemMakesPutThrow)
{
    auto cache = makeCache();
    VelmorTest::HalvikLogCapture log;
    // 200 characters become 400 hex digits, more than the 255 that common file systems allow in a
    // name.
    EXPECT_ANY_THROW(cache->put(std::string(200, 'u'), bytes("content")));
    auto lines = log.matching("Unexpected error putting value in cache");
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].level, Halvik::ErrorLevel::error);
    EXPECT_TRUE(lines[0].error);
    // A failed put adds no entry to the list and leaves no partial file in the folder.
    EXPECT_EQ(cache->count(), 0);
    EXPECT_TRUE(fs::is_empty(root));
}

TEST_F(UriFileCacheTest, RemoveAndRemoveAll)
{
    auto cache = makeCache();
    cache->put("a", bytes("1"));
    cache->put("b", bytes("2"));
    cache->remove("a");
    // Removing an unknown key does nothing and does not throw.
    cache->remove("never stored");
    EXPECT_FALSE(cache->contains("a"));
    EXPECT_FALSE(fs::exists(root / "61.metadata"));
    EXPECT_EQ(cache->count(), 1);
    // removeAll() empties the folder itself, including files the cache never wrote, and keeps the
    // folder.
    VelmorTest::writeFile(root / "foreign.txt", "not ours");
    cache->removeAll();
    EXPECT_EQ(cache->count(), 0);
    EXPECT_TRUE(fs::is_directory(root));
    EXPECT_TRUE(fs::is_empty(root));
}

TEST_F(UriFileCacheTest, ConstructionNamesTheMissingService)
{
    struct Case {
        const char* missing;
        void (*clear)(Halvik::PlatformServices&);
    };
    const Case cases[] = {
        {"JSON", [](Halvik::PlatformServices& s) { s.setJsonService(nullptr); }},
        {"file-system", [](Halvik::PlatformServices& s) { s.setFilesystem(nullptr); }},
        {"encryption", [](Halvik::PlatformServices& s) { s.setEncryption(nullptr); }},
    };
    for (const auto& c : cases) {
        // Built afresh in each round, so exactly one service is missing per case.
        Halvik::PlatformServices partial;
        partial.setFilesystem(services.filesystem());
        partial.setJsonService(services.jsonService());
        partial.setEncryption(services.encryption());
        c.clear(partial);
        try {
            UriFileCache cache(std::make_shared<Halvik::FilePath>(root.string(), filesystem), partial);
            // Records the failure without leaving the function, so the remaining cases still run.
            ADD_FAILURE() << c.missing;
        } catch (const Halvik::BaseError& error) {
            EXPECT_NE(error.description().find(c.missing), std::string::npos) << error.description();
        }
    }
}

} // namespace
