// The bridge's zip listing over archives that libzip writes here, and the
// extraction through the core: what lands where, and what is refused.

#include "Pontrel/Utils/ZipUtil.h"
#include "Pontrel/application/InteropInit.h"
#include "Pontrel/helpers/FilePathPC.h"
#include "Pontrel/helpers/PontrelError.h"

#include "TestSupport/FilesUnder.h"
#include "TestSupport/TestSupport.h"

#include <boost/filesystem/fstream.hpp>
#include <boost/filesystem/operations.hpp>

#include <gtest/gtest.h>

#include <zip.h>

#include <cstdint>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

namespace {

// Entries ending in "/" are folders; contents stay alive until zip_close.
void writeZip(const boost::filesystem::path& file, const std::vector<std::pair<std::string, std::string>>& entries)
{
    int error = 0;
    zip_t* zip = zip_open(file.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    ASSERT_NE(zip, nullptr) << error;
    for (const auto& [name, content] : entries) {
        // back() needs a non-empty name, so no entry passed in may have an empty one.
        if (name.back() == '/') {
            ASSERT_GE(zip_dir_add(zip, name.c_str(), ZIP_FL_ENC_UTF_8), 0);
            continue;
        }
        // The final 0 leaves the buffer with the caller: libzip neither copies nor frees it, and
        // reads it only when the archive is closed.
        zip_source_t* source = zip_source_buffer(zip, content.data(), content.size(), 0);
        ASSERT_GE(zip_file_add(zip, name.c_str(), source, ZIP_FL_ENC_UTF_8), 0) << zip_strerror(zip);
    }
    // libzip writes the file here, not while entries are added, so a failed close means there is
    // no archive to test.
    ASSERT_EQ(zip_close(zip), 0);
}

void writeFile(const boost::filesystem::path& file, const std::string& bytes)
{
    boost::filesystem::ofstream out(file, std::ios::binary | std::ios::trunc);
    out << bytes;
}

std::string readFile(const boost::filesystem::path& file)
{
    // A file that cannot be opened reads as an empty string, so a comparison with expected text
    // fails without a separate check.
    boost::filesystem::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

class ZipUtilTest : public ::testing::Test {
protected:
    // Runs for each test, but only the first call in the process builds the services object; later
    // ones find it made.
    ZipUtilTest() { Pontrel::InteropInit::load(); }

    // Gives the listing's error text. "no failure" marks a listing that succeeded, which keeps it
    // apart from a ZipError without a message, returned as "". Other exception types escape and
    // fail the test.
    static std::string zipFailure(const boost::filesystem::path& file)
    {
        try {
            Pontrel::ZipUtil::getZipEntries(*Pontrel::filePath(file.string()));
        } catch (const Pontrel::ZipError& error) {
            return error.Message().value_or("");
        }
        return "no failure";
    }

    VelmorTest::TempDir scratch;
};

// The sizes 0, 1234 and 20 all differ, so a size reported for the wrong entry shows up.
TEST_F(ZipUtilTest, ListsEveryEntryInIndexOrderWithPathSizeAndIndex)
{
    const auto file = scratch / "images.zip";
    // An ASSERT inside writeZip() only leaves that helper; this wrapper makes the test stop too,
    // instead of listing a half-made archive.
    ASSERT_NO_FATAL_FAILURE(writeZip(file, {{"img/", ""},
                                            {"img/mark.png", std::string(1234, 'p')},
                                            {"readme.txt", std::string(20, 'r')}}));

    const auto entries = Pontrel::ZipUtil::getZipEntries(*Pontrel::filePath(file.string()));

    struct Expected {
        std::string path;
        std::uint64_t size;
    };
    const std::vector<Expected> expected{{"img/", 0}, {"img/mark.png", 1234}, {"readme.txt", 20}};
    ASSERT_EQ(entries.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(expected[i].path);
        EXPECT_EQ(entries[i].path, expected[i].path);
        EXPECT_EQ(entries[i].size, expected[i].size);
        // The ref equals the position in the result only because no entry of this archive is
        // skipped.
        EXPECT_EQ(std::any_cast<std::uint64_t>(entries[i].ref), i);
        EXPECT_EQ(entries[i].name, "");
    }
}

TEST_F(ZipUtilTest, AnArchiveWithoutEntriesListsNothing)
{
    // libzip writes no file for an archive without entries: the end record
    // alone is the empty archive.
    const auto file = scratch / "empty.zip";
    // 4 signature bytes and 18 zero bytes make the 22 bytes of an end record without a comment.
    // The zeros come from the count constructor, since a literal would be cut at its first zero.
    writeFile(file, std::string("PK\x05\x06", 4) + std::string(18, '\0'));

    EXPECT_TRUE(Pontrel::ZipUtil::getZipEntries(*Pontrel::filePath(file.string())).empty());
}

TEST_F(ZipUtilTest, WhatCannotBeOpenedFailsWithLibzipsErrorNumber)
{
    writeFile(scratch / "notes.txt", "plain text, no archive at all");

    // The two causes stay distinguishable: 19 for a file that exists but is no archive, 9 for a
    // path with no file.
    EXPECT_EQ(zipFailure(scratch / "notes.txt"), "Could not open zip file. Error number: 19");
    EXPECT_EQ(zipFailure(scratch / "missing.zip"), "Could not open zip file. Error number: 9");
}

TEST_F(ZipUtilTest, ExtractionFillsTheFolderNamedAfterTheArchive)
{
    ASSERT_NO_FATAL_FAILURE(writeZip(scratch / "pack.zip", {{"css/", ""}, {"css/site.css", "body {}"}, {"index.html", "<p>"}}));
    const auto destination = scratch / "out";
    boost::filesystem::create_directories(destination);

    Pontrel::ZipUtil::extractZip(*Pontrel::filePath((scratch / "pack.zip").string()),
                                 *Pontrel::filePath(destination.string()));

    // "pack" comes from the archive's name, pack.zip. The "css/" entry has no line of its own in
    // the expected list, which names only the two files.
    EXPECT_EQ(VelmorTest::filesUnder(destination),
              (std::vector<std::string>{(destination / "pack/css/site.css").string(),
                                        (destination / "pack/index.html").string()}));
    EXPECT_EQ(readFile(destination / "pack/css/site.css"), "body {}");
}

TEST_F(ZipUtilTest, AnEntryClimbingOutFailsAsTheCoresZipExceptionAndLeavesNothing)
{
    // The harmless entry stands first, so the closing check also covers a file that may have been
    // written before the bad name was met.
    ASSERT_NO_FATAL_FAILURE(writeZip(scratch / "evil.zip", {{"ok.txt", "fine"}, {"../x", "escaped"}}));
    const auto destination = scratch / "out";
    boost::filesystem::create_directories(destination);

    try {
        Pontrel::ZipUtil::extractZip(*Pontrel::filePath((scratch / "evil.zip").string()),
                                     *Pontrel::filePath(destination.string()));
        // Reached only when nothing was thrown. It does not end the test, so the checks on the
        // folders still run.
        ADD_FAILURE() << "the archive was extracted";
    } catch (const Pontrel::PontrelError& error) {
        EXPECT_EQ(error.ExceptionType, "Zip::ZipException");
        EXPECT_EQ(error.Message().value_or(""), "extract failure");
    }
    // "../x" would land in scratch when resolved against "out", and in "out" when resolved against
    // "out/evil", so both places are checked.
    EXPECT_FALSE(boost::filesystem::exists(scratch / "x"));
    EXPECT_FALSE(boost::filesystem::exists(destination / "x"));
    EXPECT_TRUE(VelmorTest::filesUnder(destination).empty());
}

} // namespace
