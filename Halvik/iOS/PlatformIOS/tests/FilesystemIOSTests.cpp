/*
 * Runs the file system class against real files, partly through FilePath and partly by direct
 * calls. The fixture gives each test its own temporary folder and points the per-user folders into
 * it. Failures are mostly checked by the text of the IOError, which names the path, and new files
 * and folders by their permission bits.
 */
#include "Halvik/Platform/Filesystem/FilePath.h"
#include "Halvik/Platform/Filesystem/IOError.h"
#include "Halvik/iOS/PlatformIOS/BytesIOS.h"
#include "Halvik/iOS/PlatformIOS/FilesystemIOS.h"
#include "TestSupport/TestSupport.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <set>

using namespace Halvik;

namespace {

// lstat describes a link itself rather than its target. The mask drops the file type, so a regular
// file's 0100600 compares as 0600.
mode_t modeOf(const std::string& path)
{
    struct stat st {};
    EXPECT_EQ(::lstat(path.c_str(), &st), 0) << path;
    return st.st_mode & 07777;
}

// Gives a marker text when nothing is thrown, so a missing error shows up as a failed comparison.
// Exceptions of another type pass through and fail the test.
template <class F>
std::string ioErrorMessage(F&& f)
{
    try {
        f();
    } catch (const IOError& e) {
        return e.Message().value_or("");
    }
    return "<no IOError>";
}

// GoogleTest builds a new fixture for each test, so no files carry over. The environment belongs
// to the whole process and isn't restored; the next SetUp() overwrites it, including a variable
// that a test set itself.
class FilesystemIOSTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Per-user folders of this test live in its own temporary folder.
        ::setenv("HOME", (dir / "home").c_str(), 1);
        ::setenv("XDG_DATA_HOME", (dir / "data").c_str(), 1);
        ::setenv("XDG_CACHE_HOME", (dir / "cache").c_str(), 1);
        ::unsetenv("XDG_RUNTIME_DIR");
        ::setenv("VELMOR_RESOURCE_DIR", (dir / "resources").c_str(), 1);
    }

    // Only builds the path; nothing is created on disk. Paths made here share fs, which the tests
    // on listed and returned paths compare against.
    FilePathPtr at(const std::string& name) { return std::make_shared<FilePath>((dir / name).string(), fs); }

    VelmorTest::TempDir dir;
    // Created before SetUp() changes the environment, so the tests rely on folders being looked up
    // at the time of the call.
    FilesystemPtr fs = std::make_shared<FilesystemIOS>();
};

} // namespace

TEST_F(FilesystemIOSTest, WriteStringThenReadStringRoundTrips)
{
    auto file = at("note.txt");
    file->writeString("h\xC3\xA9llo\n");
    EXPECT_EQ(file->readString(), "h\xC3\xA9llo\n");
    // Shorter than the 7 bytes before it, so a write that didn't drop the old content would leave
    // a tail.
    file->writeString("short");
    EXPECT_EQ(file->readString(), "short");
    EXPECT_EQ(modeOf(file->path()), 0600u);
}

TEST_F(FilesystemIOSTest, ReplacingLeavesNoTemporaryFileBehind)
{
    auto file = at("data.bin");
    file->writeBytes(BytesIOS("one"));
    file->writeBytes(BytesIOS("two"));
    // Hidden entries are listed too, so a leftover temporary file would show up even with a
    // leading dot.
    EXPECT_EQ(fs->listDirectory(dir.str()), std::vector<std::string>{"data.bin"});
}

TEST_F(FilesystemIOSTest, WriteIntoMissingFolderFailsWithoutCreatingIt)
{
    auto file = at("missing/f.txt");
    // The parent folder is missing, and a write must report that rather than create it.
    EXPECT_EQ(ioErrorMessage([&] { file->writeString("x"); }), "Error writing file: " + file->path());
    EXPECT_FALSE(at("missing")->exists());
}

TEST_F(FilesystemIOSTest, AppendAddsToTheEndAndCreatesAMissingFile)
{
    auto file = at("log.txt");
    file->writeString("first\n", WriteMode::createOrAppend);
    EXPECT_EQ(file->readString(), "first\n");
    EXPECT_EQ(modeOf(file->path()), 0600u);
    file->writeString("second\n", WriteMode::createOrAppend);
    EXPECT_EQ(file->readString(), "first\nsecond\n");
}

TEST_F(FilesystemIOSTest, AppendThatCannotOpenThrows)
{
    // A folder in place of the file and a missing parent fail for every user, root included, which
    // a test built on permissions would not.
    at("folder")->mkdirs();
    const auto folder = at("folder")->path();
    EXPECT_EQ(ioErrorMessage([&] { fs->writeStringToFile(folder, "x", WriteMode::createOrAppend); }),
              "Error writing file: " + folder);
    auto inMissing = at("nowhere/log.txt");
    EXPECT_EQ(ioErrorMessage([&] { inMissing->writeString("x", WriteMode::createOrAppend); }),
              "Error writing file: " + inMissing->path());
}

TEST_F(FilesystemIOSTest, ReadFailuresNameThePathAndCarryTheCause)
{
    const auto missing = at("none.txt")->path();
    try {
        fs->readFromFile(missing);
        FAIL() << "no error";
    } catch (const IOError& e) {
        EXPECT_EQ(e.Message(), "Error reading file: " + missing);
        EXPECT_TRUE(e.Cause());
    }
    // Linux lets a folder be opened for reading and fails only at the read, so this is a different
    // failure that must end in the same message.
    EXPECT_EQ(ioErrorMessage([&] { fs->readFromFile(dir.str()); }), "Error reading file: " + dir.str());
}

TEST_F(FilesystemIOSTest, ReadStringOfNonUtf8IsEmpty)
{
    // The two bytes can't occur in UTF-8. The string read hides that behind an empty result, while
    // the byte read still returns both.
    VelmorTest::writeFile(dir / "bin", std::string("\xFF\xFE", 2));
    EXPECT_EQ(at("bin")->readString(), "");
    EXPECT_EQ(at("bin")->readBytes()->count(), 2);
}

TEST_F(FilesystemIOSTest, MkdirsExistsAndDelete)
{
    auto folder = at("a/b/c");
    EXPECT_EQ(folder->mkdirs(), folder);
    EXPECT_EQ(folder->mkdirs(), folder) << "an existing folder is fine";
    EXPECT_TRUE(folder->isDirectory());
    EXPECT_EQ(modeOf(folder->path()), 0700u);
    (folder / "f")->writeString("x");
    EXPECT_TRUE((folder / "f")->exists());
    EXPECT_FALSE((folder / "f")->isDirectory());

    // "f" is a file, so no folder can be made below it. The variant that doesn't throw meets the
    // same failure and swallows it.
    EXPECT_EQ(ioErrorMessage([&] { (folder / "f" / "g")->mkdirs(); }),
              "Error making directories: " + (folder / "f" / "g")->path());
    EXPECT_NO_THROW((folder / "f" / "g")->mkdirsNoThrow());

    // Deletes the whole tree with the file in it. A second delete finds nothing and is an error,
    // unlike a second mkdirs().
    at("a")->delete_();
    EXPECT_FALSE(at("a")->exists());
    EXPECT_EQ(ioErrorMessage([&] { at("a")->delete_(); }), "Error deleting path: " + at("a")->path());
    EXPECT_NO_THROW(at("a")->deleteNoThrow());
}

TEST_F(FilesystemIOSTest, ListingIncludesHiddenEntries)
{
    at("sub")->mkdirs();
    at(".hidden")->writeString("h");
    at("file.txt")->writeString("12345");
    auto names = fs->listDirectory(dir.str());
    // The order of a directory listing isn't defined, so it is sorted before the comparison.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{".hidden", "file.txt", "sub"}));

    auto listed = std::make_shared<FilePath>(dir.str(), fs)->list();
    std::set<std::string> paths;
    for (const auto& p : listed) {
        paths.insert(p->path());
        EXPECT_EQ(p->filesystem(), fs);
    }
    EXPECT_EQ(paths, (std::set<std::string>{at(".hidden")->path(), at("file.txt")->path(), at("sub")->path()}));
}

TEST_F(FilesystemIOSTest, ListingWithProperties)
{
    at("sub")->mkdirs();
    at("file.txt")->writeString("12345");
    auto entries = std::make_shared<FilePath>(dir.str(), fs)->listWithProperties();
    ASSERT_EQ(entries.size(), 2u);
    std::sort(entries.begin(), entries.end(), [](auto& a, auto& b) { return a.name < b.name; });
    EXPECT_EQ(entries[0].name, "file.txt");
    EXPECT_EQ(entries[0].size, 5);
    EXPECT_FALSE(entries[0].isDirectory);
    EXPECT_EQ(*entries[0].path, *at("file.txt"));
    // A loose bound that allows for a slow machine but still catches a date in the wrong unit or
    // epoch.
    EXPECT_LT(entries[0].modificationDate.secondsElapsed(), 3600.0);
    EXPECT_EQ(entries[1].name, "sub");
    EXPECT_TRUE(entries[1].isDirectory);
    // A folder's size is given as 0, whatever the file system itself records for it.
    EXPECT_EQ(entries[1].size, 0);
}

TEST_F(FilesystemIOSTest, ListingAMissingFolder)
{
    const auto missing = at("gone")->path();
    const auto message = ioErrorMessage([&] { fs->listDirectory(missing); });
    EXPECT_EQ(message, "Error listing directory: " + missing);
    // The listing with properties passes the platform's error on unwrapped.
    EXPECT_THROW(fs->listDirectoryWithProperties(missing), std::filesystem::filesystem_error);
}

TEST_F(FilesystemIOSTest, CopyKeepsLinksAsLinksAndRefusesAnExistingDestination)
{
    at("src/inner")->mkdirs();
    at("src/inner/f.txt")->writeString("content");
    // The target is relative to the link's folder, so the copied link leads to the copied file.
    // The text of the link must come through unchanged.
    ASSERT_EQ(::symlink("inner/f.txt", at("src/link")->path().c_str()), 0);
    at("src")->copyTo(*at("dst"));
    EXPECT_EQ(at("dst/inner/f.txt")->readString(), "content");
    EXPECT_TRUE(std::filesystem::is_symlink(at("dst/link")->path()));
    EXPECT_EQ(std::filesystem::read_symlink(at("dst/link")->path()), "inner/f.txt");

    at("other.txt")->writeString("keep");
    // Neither a file nor a folder is overwritten or merged into, and the refused copy leaves the
    // old content alone.
    EXPECT_THROW(at("src/inner/f.txt")->copyTo(*at("other.txt")), IOError);
    EXPECT_EQ(at("other.txt")->readString(), "keep");
    EXPECT_THROW(at("src")->copyTo(*at("dst")), IOError);
}

TEST_F(FilesystemIOSTest, MoveRenamesAndRefusesAnExistingDestination)
{
    at("a.txt")->writeString("A");
    at("a.txt")->moveTo(*at("b.txt"));
    EXPECT_FALSE(at("a.txt")->exists());
    EXPECT_EQ(at("b.txt")->readString(), "A");

    at("c.txt")->writeString("C");
    // A plain POSIX rename would silently replace the file, so the refusal has to come from a
    // check of its own.
    EXPECT_THROW(at("c.txt")->moveTo(*at("b.txt")), IOError);
    EXPECT_EQ(at("b.txt")->readString(), "A");
    EXPECT_THROW(at("none")->moveTo(*at("x")), IOError);
}

TEST_F(FilesystemIOSTest, MoveAcrossFileSystemsCopiesAndRemoves)
{
    struct stat a {}, b {};
    // A rename can't cross file systems, so the copying path is reached only when the two device
    // numbers differ. On a machine with just one the test is skipped.
    if (::stat("/dev/shm", &b) != 0 || ::stat(dir.str().c_str(), &a) != 0 || a.st_dev == b.st_dev) {
        GTEST_SKIP() << "no second file system at hand";
    }
    at("tree/sub")->mkdirs();
    at("tree/sub/f")->writeString("moved");
    // The process id keeps runs at the same time apart. This path lies outside the fixture's
    // folder, so the test has to delete it itself.
    const std::string target = "/dev/shm/velmortest-move-" + std::to_string(::getpid());
    fs->move(at("tree")->path(), target);
    EXPECT_FALSE(at("tree")->exists());
    EXPECT_EQ(fs->readStringFromFile(target + "/sub/f"), "moved");
    fs->delete_(target);
}

TEST_F(FilesystemIOSTest, SizesAndDates)
{
    at("f")->writeString("123");
    EXPECT_EQ(at("f")->size(), 3);
    EXPECT_TRUE(at("f")->modificationDate());
    // Asking about a missing path gives an absent value instead of an IOError, unlike reading or
    // deleting it.
    EXPECT_EQ(at("none")->size(), std::nullopt);
    EXPECT_EQ(at("none")->modificationDate(), std::nullopt);
    EXPECT_EQ(at("none")->creationDate(), std::nullopt);
}

TEST_F(FilesystemIOSTest, DocumentsFolderFollowsXdgDataHome)
{
    auto docs = fs->getDocumentsDirectory();
    // The folder is created by the call, since SetUp() only names its parent.
    EXPECT_EQ(docs->path(), (dir / "data" / "VelmorDocs").string());
    EXPECT_TRUE(docs->isDirectory());
    EXPECT_EQ(modeOf(docs->path()), 0700u);
    EXPECT_EQ(docs->filesystem(), fs);
}

TEST_F(FilesystemIOSTest, TemporaryFolderIsPrivateAndPerUser)
{
    auto temp = fs->getTempDir();
    EXPECT_EQ(temp->path(), (dir / "cache" / "VelmorDocs" / "tmp").string());
    EXPECT_EQ(modeOf(temp->path()), 0700u);

    ::chmod(temp->path().c_str(), 0755);
    // Called for its effect on the mode, which was just widened to 0755.
    fs->getTempDir();
    EXPECT_EQ(modeOf(temp->path()), 0700u) << "a folder opened to others is made private again";

    at("runtime")->mkdirs();
    ::setenv("XDG_RUNTIME_DIR", at("runtime")->path().c_str(), 1);
    // When XDG_RUNTIME_DIR is set it wins over the cache folder, and the path then has no "tmp"
    // part.
    EXPECT_EQ(fs->getTempDir()->path(), at("runtime/VelmorDocs")->path());
}

TEST_F(FilesystemIOSTest, TemporaryFolderThatIsALinkIsRefused)
{
    // Only the last part of the path is a link. Following it would put temporary files in the
    // folder it leads to.
    at("cache/VelmorDocs")->mkdirs();
    at("elsewhere")->mkdirs();
    ASSERT_EQ(::symlink(at("elsewhere")->path().c_str(), at("cache/VelmorDocs/tmp")->path().c_str()), 0);
    EXPECT_THROW(fs->getTempDir(), IOError);
}

TEST_F(FilesystemIOSTest, TempFilePathsAreFreshIdentifiersInTheTempFolder)
{
    auto a = fs->getTempFilePath();
    auto b = fs->getTempFilePath();
    EXPECT_NE(a->path(), b->path());
    for (const auto& p : {a, b}) {
        EXPECT_EQ(p->stripLastSegment()->path(), fs->getTempDir()->path());
        const auto name = p->filename();
        // The 32 hexadecimal digits and 4 hyphens of a UUID, in upper case, with the first hyphen
        // after 8 digits.
        ASSERT_EQ(name.size(), 36u);
        EXPECT_EQ(name[8], '-');
        EXPECT_EQ(name.find_first_not_of("0123456789ABCDEF-"), std::string::npos) << name;
    }
}

TEST_F(FilesystemIOSTest, Resources)
{
    at("resources")->mkdirs();
    at("resources/Server.plist")->writeString("<plist/>");
    EXPECT_TRUE(fs->resourceExists("Server.plist"));
    EXPECT_EQ(fs->readResource("Server.plist")->toString(), "<plist/>");
    EXPECT_FALSE(fs->resourceExists("missing.txt"));
    // Resolved as a path this would reach the file created above, so the answer shows that names
    // leading out of the resource folder are refused.
    EXPECT_FALSE(fs->resourceExists("../resources/Server.plist"));
    EXPECT_EQ(ioErrorMessage([&] { fs->readResource("missing.txt"); }), "Could not find resource: missing.txt");
}
