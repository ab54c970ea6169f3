#include "Ostrum/Zip.h"

#include "TestSupport/FileSizeLimit.h"
#include "TestSupport/TestSupport.h"

#include <boost/filesystem/operations.hpp>
#include <gtest/gtest.h>

#include <zip.h>

#include <csignal>
#include <map>
#include <sys/resource.h>

namespace {

namespace fs = boost::filesystem;
using VelmorTest::readFile;
using VelmorTest::TempDir;
using VelmorTest::writeFile;

// Entries: name -> content; a name ending in "/" is a folder entry. Stored
// uncompressed so that a test can find and damage an entry's bytes.
void buildArchive(const fs::path& archive, const std::vector<std::pair<std::string, std::string>>& entries)
{
    int error = 0;
    zip_t* zip = zip_open(archive.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    ASSERT_NE(zip, nullptr) << "zip_open " << error;
    for (const auto& [name, content] : entries) {
        if (!name.empty() && name.back() == '/') {
            ASSERT_GE(zip_dir_add(zip, name.c_str(), ZIP_FL_ENC_UTF_8), 0);
            continue;
        }
        zip_source_t* source = zip_source_buffer(zip, content.data(), content.size(), 0);
        ASSERT_NE(source, nullptr);
        const zip_int64_t index = zip_file_add(zip, name.c_str(), source, ZIP_FL_ENC_UTF_8);
        ASSERT_GE(index, 0) << name;
        ASSERT_EQ(zip_set_file_compression(zip, zip_uint64_t(index), ZIP_CM_STORE, 0), 0);
    }
    ASSERT_EQ(zip_close(zip), 0) << zip_strerror(zip);
}

std::string extractError(const fs::path& archive, const fs::path& destination)
{
    try {
        Zip::extract_zip(archive, destination);
    } catch (const Zip::ZipException& e) {
        return e.what();
    }
    return "no exception";
}


// Overwrites one byte of a stored entry's data, so that its check fails.
void damageEntry(const fs::path& archive, const std::string& content)
{
    std::string bytes = readFile(archive);
    const auto at = bytes.find(content);
    ASSERT_NE(at, std::string::npos);
    bytes[at + 5] = '#';
    writeFile(archive, bytes);
}

TEST(ZipTest, ExtractsIntoAFolderNamedAfterTheArchive)
{
    TempDir dir;
    buildArchive(dir / "pkg.zip", {{"a.txt", "alpha"},
                                   {"sub/", ""},
                                   {"sub/b.txt", "beta"},
                                   {"sub/deeper/c.bin", std::string("\0\1\2", 3)},
                                   {"empty/", ""},
                                   {"big.txt", std::string(5000, 'x')}});
    const fs::path out = dir / "out";
    fs::create_directory(out);
    Zip::extract_zip(dir / "pkg.zip", out);

    EXPECT_EQ(readFile(out / "pkg" / "a.txt"), "alpha");
    EXPECT_EQ(readFile(out / "pkg" / "sub" / "b.txt"), "beta");
    EXPECT_EQ(readFile(out / "pkg" / "sub" / "deeper" / "c.bin"), std::string("\0\1\2", 3));
    EXPECT_EQ(readFile(out / "pkg" / "big.txt"), std::string(5000, 'x'));
    EXPECT_TRUE(fs::is_directory(out / "pkg" / "empty"));
}

TEST(ZipTest, EntriesLeavingTheTargetFolderFailTheExtraction)
{
    for (const std::string name : {"../evil.txt", "sub/../../evil.txt", "/tmp/velmor-evil.txt"}) {
        TempDir dir;
        buildArchive(dir / "pkg.zip", {{"good.txt", "fine"}, {name, "evil"}});
        const fs::path out = dir / "out";
        fs::create_directory(out);
        EXPECT_EQ(extractError(dir / "pkg.zip", out), "extract failure") << name;
        EXPECT_FALSE(fs::exists(out / "pkg")) << name;
        EXPECT_FALSE(fs::exists(out / "evil.txt")) << name;
        EXPECT_FALSE(fs::exists(dir / "evil.txt")) << name;
        EXPECT_FALSE(fs::exists("/tmp/velmor-evil.txt"));
    }
}

TEST(ZipTest, ArchiveNamesAndOpenErrors)
{
    TempDir dir;
    writeFile(dir / "a.zip", "this is text, not an archive");
    EXPECT_EQ(extractError(dir / "bundle.ZIP", dir.path()), "unrecognised extension");
    EXPECT_EQ(extractError(dir / "zip", dir.path()), "unrecognised extension");
    EXPECT_EQ(extractError(dir / ".zip", dir.path()), "no base name");
    EXPECT_EQ(extractError(dir / "missing" / "a.zip", dir.path()), "file does not exist");
    EXPECT_EQ(extractError(dir / "a.zip", dir.path()), "unrecognised format");
    EXPECT_FALSE(fs::exists(dir / "a"));
}

TEST(ZipTest, AnArchiveWithoutEntriesCreatesNothing)
{
    TempDir dir;
    // The end-of-central-directory record alone is an empty archive.
    writeFile(dir / "none.zip", std::string("PK\x05\x06", 4) + std::string(18, '\0'));
    Zip::extract_zip(dir / "none.zip", dir.path());
    EXPECT_FALSE(fs::exists(dir / "none"));
}

TEST(ZipTest, AnEntryThatCannotBeReadWholeFailsAndRemovesTheFolder)
{
    TempDir dir;
    const std::string content = "0123456789ABCDEFGHIJ";
    buildArchive(dir / "pkg.zip", {{"first.txt", "ok"}, {"damaged.txt", content}});
    damageEntry(dir / "pkg.zip", content);

    EXPECT_EQ(extractError(dir / "pkg.zip", dir.path()), "extract failure");
    EXPECT_FALSE(fs::exists(dir / "pkg"));
}

TEST(ZipTest, AFileEntryThatCannotBeOpenedFailsTheExtraction)
{
    TempDir dir;
    buildArchive(dir / "pkg.zip", {{"a.txt", "alpha"}, {"b.txt", "beta"}});
    // Something that is not a file already sits where b.txt goes.
    fs::create_directories(dir / "pkg" / "b.txt");
    EXPECT_EQ(extractError(dir / "pkg.zip", dir.path()), "extract failure");
    EXPECT_FALSE(fs::exists(dir / "pkg" / "a.txt"));
    EXPECT_TRUE(fs::is_directory(dir / "pkg" / "b.txt"));
}

TEST(ZipTest, AFailureRemovesOnlyWhatTheExtractionCreated)
{
    TempDir dir;
    const std::string content = "0123456789ABCDEFGHIJ";
    buildArchive(dir / "bundle.zip", {{"new.txt", "new"},
                                      {"sub/added.txt", "added"},
                                      {"fresh/deeper/x.txt", "x"},
                                      {"made/", ""},
                                      {"damaged.txt", content}});
    damageEntry(dir / "bundle.zip", content);
    fs::create_directories(dir / "bundle" / "sub");
    writeFile(dir / "bundle" / "important.txt", "the user's");
    writeFile(dir / "bundle" / "sub" / "kept.txt", "also the user's");

    EXPECT_EQ(extractError(dir / "bundle.zip", dir.path()), "extract failure");
    EXPECT_EQ(readFile(dir / "bundle" / "important.txt"), "the user's");
    EXPECT_EQ(readFile(dir / "bundle" / "sub" / "kept.txt"), "also the user's");
    for (const char* gone : {"new.txt", "sub/added.txt", "fresh", "made", "damaged.txt"}) {
        EXPECT_FALSE(fs::exists(dir / "bundle" / gone)) << gone;
    }
}

TEST(ZipTest, AFileWhereAFolderIsNeededIsAnExtractFailure)
{
    struct Case {
        std::vector<std::pair<std::string, std::string>> entries;
        std::string existing; // a file already in the target folder
    };
    const std::vector<Case> cases = {
        {{{"a", "file"}, {"a/b", "below a file"}}, ""},
        {{{"a", "file"}, {"a/", ""}}, ""},
        {{{"a", "file"}, {"a/b/c", "deeper"}}, ""},
        {{{"first.txt", "one"}, {"x/y", "below a file"}}, "x"},
    };
    for (const Case& c : cases) {
        TempDir dir;
        buildArchive(dir / "pkg.zip", c.entries);
        if (!c.existing.empty()) {
            fs::create_directory(dir / "pkg");
            writeFile(dir / "pkg" / c.existing, "kept");
        }
        EXPECT_EQ(extractError(dir / "pkg.zip", dir.path()), "extract failure") << c.entries.back().first;
        if (c.existing.empty()) {
            EXPECT_FALSE(fs::exists(dir / "pkg")) << c.entries.back().first;
        } else {
            EXPECT_EQ(readFile(dir / "pkg" / c.existing), "kept");
            EXPECT_FALSE(fs::exists(dir / "pkg" / "first.txt"));
        }
    }
}

TEST(ZipTest, AFullDiskFailsTheExtractionAndLeavesNoPartOfIt)
{
    for (const bool existedBefore : {false, true}) {
        TempDir dir;
        buildArchive(dir / "pkg.zip", {{"small.txt", "fits"}, {"sub/big.bin", std::string(200 * 1024, 'b')}});
        if (existedBefore) {
            fs::create_directory(dir / "pkg");
            writeFile(dir / "pkg" / "kept.txt", "kept");
        }
        std::string error;
        {
            VelmorTest::FileSizeLimit limit(64 * 1024);
            ASSERT_TRUE(limit.ok());
            error = extractError(dir / "pkg.zip", dir.path());
        }
        EXPECT_EQ(error, "extract failure") << existedBefore;
        if (existedBefore) {
            EXPECT_EQ(readFile(dir / "pkg" / "kept.txt"), "kept");
            EXPECT_FALSE(fs::exists(dir / "pkg" / "small.txt"));
            EXPECT_FALSE(fs::exists(dir / "pkg" / "sub"));
        } else {
            EXPECT_FALSE(fs::exists(dir / "pkg"));
        }
    }
}

TEST(ZipTest, NeverWritesThroughALinkInsideTheTargetFolder)
{
    TempDir dir;
    const fs::path outside = dir / "outside";
    fs::create_directory(outside);
    writeFile(outside / "victim.txt", "original");
    buildArchive(dir / "folder.zip", {{"sub/victim.txt", "overwritten"}});
    buildArchive(dir / "file.zip", {{"victim.txt", "overwritten"}});

    const fs::path out = dir / "out";
    fs::create_directories(out / "folder");
    fs::create_directory_symlink(outside, out / "folder" / "sub");
    EXPECT_EQ(extractError(dir / "folder.zip", out), "extract failure");

    fs::create_directories(out / "file");
    fs::create_symlink(outside / "victim.txt", out / "file" / "victim.txt");
    EXPECT_EQ(extractError(dir / "file.zip", out), "extract failure");

    EXPECT_EQ(readFile(outside / "victim.txt"), "original");
    // The links were there before and stay; only the extraction's own
    // files would have gone.
    EXPECT_TRUE(fs::is_symlink(out / "folder" / "sub"));
    EXPECT_TRUE(fs::is_symlink(out / "file" / "victim.txt"));
}

} // namespace
