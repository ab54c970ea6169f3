/*
 * Checks the copying of directory trees and the search for a file by pattern, on real temporary
 * directories. A copy reports its outcome in two ways, the returned bool and the error lines on
 * the FileSystem channel, and the tests compare both. A failure of the copy as a whole gives
 * false, while a single entry that fails is logged and the rest is still copied.
 */
#include "Ostrum/CopyDir.h"

#include "TestSupport/Core/CoreLogCapture.h"
#include "TestSupport/TestSupport.h"

#include <boost/filesystem/operations.hpp>
#include <boost/optional/optional_io.hpp>
#include <gtest/gtest.h>

#include <regex>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

namespace fs = boost::filesystem;
using VelmorTest::CoreLogCapture;
using VelmorTest::readFile;
using VelmorTest::TempDir;
using VelmorTest::writeFile;

// Also checks the level of each line, so every test that reads the log through it expects errors
// only.
std::vector<std::string> messages(const CoreLogCapture& capture)
{
    std::vector<std::string> result;
    for (const auto& line : capture.onChannel("FileSystem")) {
        EXPECT_EQ(line.level, "ERROR");
        result.push_back(line.message);
    }
    return result;
}

TEST(CopyDirTest, ReproducesANestedTreeWithPermissions)
{
    TempDir dir;
    const fs::path source = dir / "doc.pages";
    fs::create_directories(source / "Data" / "Images");
    fs::create_directories(source / "Empty");
    writeFile(source / "index.xml", "<doc/>");
    // The explicit length 5 keeps the trailing zero byte, which a plain literal would lose; the
    // copy has to carry binary data through unchanged.
    writeFile(source / "Data" / "Images" / "a.png", std::string("\x89PNG\0", 5));
    // Differs from the mode a new file commonly gets, so the check below shows that the mode was
    // copied.
    fs::permissions(source / "index.xml", fs::perms(0640));

    EXPECT_TRUE(Zyr::filesystem::copyDir(source, dir / "copy"));
    EXPECT_EQ(readFile(dir / "copy" / "index.xml"), "<doc/>");
    EXPECT_EQ(readFile(dir / "copy" / "Data" / "Images" / "a.png"), std::string("\x89PNG\0", 5));
    EXPECT_TRUE(fs::is_directory(dir / "copy" / "Empty"));
    EXPECT_EQ(fs::status(dir / "copy" / "index.xml").permissions(), fs::perms(0640));
}

TEST(CopyDirTest, RefusesAnExistingDestinationOrAMissingSource)
{
    TempDir dir;
    fs::create_directory(dir / "src");
    fs::create_directory(dir / "dst");
    writeFile(dir / "file", "x");
    {
        CoreLogCapture capture;
        EXPECT_FALSE(Zyr::filesystem::copyDir(dir / "src", dir / "dst"));
        EXPECT_EQ(messages(capture),
                  std::vector<std::string>{"Destination directory  " + (dir / "dst").string() + " already exists."});
    }
    // A plain file and a missing path are refused with the same message, and neither leaves a
    // destination behind.
    for (const fs::path& source : {dir / "file", dir / "missing"}) {
        CoreLogCapture capture;
        EXPECT_FALSE(Zyr::filesystem::copyDir(source, dir / "new"));
        EXPECT_EQ(messages(capture), std::vector<std::string>{"Source directory " + source.string()
                                                              + " does not exist or is not a directory."});
        EXPECT_FALSE(fs::exists(dir / "new"));
    }
    {
        CoreLogCapture capture;
        // The parent "no" does not exist, so the destination cannot be created. The error is
        // logged and turned into false and does not reach the caller.
        EXPECT_FALSE(Zyr::filesystem::copyDir(dir / "src", dir / "no" / "parent"));
        const auto logged = messages(capture);
        ASSERT_EQ(logged.size(), 1u);
        // With a start position of 0, rfind can match only at the beginning, so this is a prefix
        // test; the rest of the text depends on the system.
        EXPECT_EQ(logged[0].rfind("Exception copying: ", 0), 0u) << logged[0];
    }
}

TEST(CopyDirTest, AnEntryThatCannotBeCopiedIsLoggedAndSkipped)
{
    TempDir dir;
    const fs::path source = dir / "src";
    fs::create_directory(source);
    writeFile(source / "good.txt", "good");
    // A socket cannot be opened for reading, not even by root.
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(fd, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string socketPath = (source / "bad.sock").string();
    // The path field is a small fixed array. Strictly less leaves room for the terminating zero,
    // which the zeroed struct already provides.
    ASSERT_LT(socketPath.size(), sizeof address.sun_path);
    std::copy(socketPath.begin(), socketPath.end(), address.sun_path);
    // Binding is what creates the socket entry in the source directory.
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);

    CoreLogCapture capture;
    // Still true: one entry that fails does not fail the whole copy.
    EXPECT_TRUE(Zyr::filesystem::copyDir(source, dir / "copy"));
    ::close(fd);
    EXPECT_EQ(readFile(dir / "copy" / "good.txt"), "good");
    const auto logged = messages(capture);
    ASSERT_EQ(logged.size(), 1u);
    EXPECT_EQ(logged[0].rfind("Exception copying directory: ", 0), 0u) << logged[0];
}

TEST(CopyDirTest, LinksAreCopiedAsLinksAndNeverFollowed)
{
    TempDir dir;
    const fs::path outside = dir / "outside";
    fs::create_directory(outside);
    writeFile(outside / "secret.txt", "private");
    const fs::path source = dir / "src";
    fs::create_directories(source / "inner");
    writeFile(source / "inner" / "doc.txt", "doc");
    fs::create_directory_symlink(outside, source / "linkedFolder");
    fs::create_symlink(outside / "secret.txt", source / "linkedFile");
    // Points back to a directory that holds both the source and the copy, so a copy that followed
    // it would walk into itself again and again.
    fs::create_directory_symlink(dir.path(), source / "inner" / "ancestor");

    CoreLogCapture capture;
    ASSERT_TRUE(Zyr::filesystem::copyDir(source, dir / "copy"));
    EXPECT_TRUE(messages(capture).empty());
    const fs::path copy = dir / "copy";
    EXPECT_EQ(readFile(copy / "inner" / "doc.txt"), "doc");
    for (const fs::path& link : {copy / "linkedFolder", copy / "linkedFile", copy / "inner" / "ancestor"}) {
        // symlink_status looks at the link itself, where status would report on its target.
        EXPECT_TRUE(fs::is_symlink(fs::symlink_status(link))) << link;
    }
    // The links keep their original targets; they are not redirected into the copy.
    EXPECT_EQ(fs::read_symlink(copy / "linkedFolder"), outside);
    EXPECT_EQ(fs::read_symlink(copy / "inner" / "ancestor"), dir.path());
    // Nothing from outside the tree became a file of the copy.
    std::size_t regularFiles = 0;
    for (fs::recursive_directory_iterator it(copy), end; it != end; ++it) {
        if (fs::is_regular_file(it->symlink_status())) {
            ++regularFiles;
        }
    }
    // Only doc.txt counts. A second file would mean that the content behind a link had been
    // copied.
    EXPECT_EQ(regularFiles, 1u);
}

TEST(FindFileMatchingTest, MatchesWholeNames)
{
    TempDir dir;
    writeFile(dir / "segments_2", "");
    writeFile(dir / "segments.gen", "");
    fs::create_directory(dir / "_0.cfs");
    // The pattern has to cover the whole name: "segments" is only the start of segments_2 and "2"
    // only its end, so both find nothing. The _0.cfs entry is a directory, which shows that
    // directories are matched too.
    const std::tuple<std::string, boost::optional<fs::path>> cases[] = {
        {"segments_[0-9a-z]+", dir / "segments_2"},
        {"segments", boost::none},
        {"segments\\.gen", dir / "segments.gen"},
        {"_[0-9]+\\.cfs", dir / "_0.cfs"},
        {"2", boost::none},
    };
    for (const auto& [pattern, expected] : cases) {
        EXPECT_EQ(Zyr::filesystem::findFileMatching(dir.path(), pattern), expected) << pattern;
    }
    TempDir empty;
    EXPECT_FALSE(Zyr::filesystem::findFileMatching(empty.path(), ".*"));
    // The unclosed group makes the pattern invalid, and the regex error reaches the caller.
    EXPECT_THROW(Zyr::filesystem::findFileMatching(dir.path(), "("), std::regex_error);
    // A missing directory throws, unlike the empty one above, which just gives no match.
    EXPECT_THROW(Zyr::filesystem::findFileMatching(dir / "missing", ".*"), fs::filesystem_error);
}

} // namespace
