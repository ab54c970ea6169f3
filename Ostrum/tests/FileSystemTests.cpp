/*
 * Checks the Zyr::filesystem functions for removing and renaming against real files in a TempDir:
 * what they count, what they leave behind and how they report failure. remove_all, remove and
 * rename are tried in two forms, one that throws fs::filesystem_error and one that fills an
 * error_code. Unremovable makes a deletion fail on purpose, for root as well, so that a partly
 * failed remove_all can be observed.
 */
#include "Ostrum/FileSystem.h"
#include "TestSupport/TestSupport.h"

#include <boost/filesystem/operations.hpp>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = boost::filesystem;
using VelmorTest::TempDir;
using VelmorTest::writeFile;

namespace {

// Makes one file impossible to remove for the object's lifetime: through a
// read-only folder, or for root (who ignores modes) the immutable flag.
class Unremovable {
public:
    // Setting the flag can fail, for instance on a file system without it, so a test has to ask
    // active() before relying on the file staying.
    explicit Unremovable(const fs::path& file) : file_(file)
    {
        // Deleting a file needs write permission on its folder, not on the file, so mode 0500 on
        // the parent is enough for an ordinary user.
        if (::geteuid() != 0) {
            ::chmod(file.parent_path().c_str(), 0500);
            active_ = true;
            return;
        }
        active_ = setImmutable(true);
    }
    // Undoes the change so that the tree can be deleted again. Locals are destroyed in reverse
    // order, so an Unremovable declared after its TempDir is undone first.
    ~Unremovable()
    {
        if (::geteuid() != 0) {
            ::chmod(file_.parent_path().c_str(), 0700);
        } else if (active_) {
            setImmutable(false);
        }
    }
    bool active() const { return active_; }

private:
    bool setImmutable(bool on)
    {
        // Read-only access is enough for these ioctls, and an immutable file could not be opened
        // for writing when the flag has to be cleared.
        const int fd = ::open(file_.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) {
            return false;
        }
        int flags = 0;
        bool ok = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
        if (ok) {
            // Starts from the flags just read and changes one bit, so the file's other flags are
            // kept.
            flags = on ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
            ok = ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
        }
        ::close(fd);
        return ok;
    }

    fs::path file_;
    bool active_ = false;
};

} // namespace

TEST(FileSystem, RemoveAllCountsWhatItRemoves)
{
    TempDir dir;
    writeFile(dir / "single", "x");
    fs::create_directories(dir / "folder");
    writeFile(dir / "folder" / "a", "a");
    writeFile(dir / "folder" / "b", "b");

    EXPECT_EQ(Zyr::filesystem::remove_all(dir / "single"), 1u);
    // Starts out holding an error, so the check below shows that success clears ec and does not
    // merely leave it alone.
    boost::system::error_code ec = boost::system::errc::make_error_code(boost::system::errc::io_error);
    // The folder counts too: a, b and folder itself make 3.
    EXPECT_EQ(Zyr::filesystem::remove_all(dir / "folder", ec), 3u);
    EXPECT_FALSE(ec);
    EXPECT_FALSE(fs::exists(dir / "folder"));
    EXPECT_FALSE(fs::exists(dir / "single"));
}

TEST(FileSystem, RemoveAllOfAMissingPathSucceedsWithNothing)
{
    TempDir dir;
    EXPECT_EQ(Zyr::filesystem::remove_all(dir / "missing"), 0u);
    boost::system::error_code ec = boost::system::errc::make_error_code(boost::system::errc::io_error);
    EXPECT_EQ(Zyr::filesystem::remove_all(dir / "missing", ec), 0u);
    EXPECT_FALSE(ec);
}

TEST(FileSystem, RemoveAllNeverFollowsALink)
{
    TempDir dir;
    fs::create_directories(dir / "target");
    writeFile(dir / "target" / "kept", "kept");
    fs::create_directories(dir / "tree");
    fs::create_directory_symlink(dir / "target", dir / "tree" / "link");

    // The two entries are tree and link. Following the link would have deleted kept in the target
    // folder as well.
    EXPECT_EQ(Zyr::filesystem::remove_all(dir / "tree"), 2u);
    EXPECT_FALSE(fs::exists(fs::symlink_status(dir / "tree")));
    EXPECT_EQ(VelmorTest::readFile(dir / "target" / "kept"), "kept");
}

TEST(FileSystem, RemoveAllGoesOnPastAnEntryItCannotRemove)
{
    TempDir dir;
    const auto top = dir / "top";
    fs::create_directories(top / "locked");
    writeFile(top / "a", "a");
    writeFile(top / "b", "b");
    writeFile(top / "locked" / "stuck", "stuck");
    Unremovable stuck(top / "locked" / "stuck");
    if (!stuck.active()) {
        GTEST_SKIP() << "cannot make a file unremovable here";
    }

    boost::system::error_code ec;
    // Only a and b go. stuck stays, so locked is not empty, and therefore top is not empty either.
    EXPECT_EQ(Zyr::filesystem::remove_all(top, ec), 2u);
    EXPECT_EQ(ec, boost::system::errc::directory_not_empty);
    EXPECT_FALSE(fs::exists(top / "a"));
    EXPECT_FALSE(fs::exists(top / "b"));
    EXPECT_TRUE(fs::exists(top / "locked" / "stuck"));

    try {
        // a and b are gone by now, but what is left still makes the throwing form fail. The
        // exception names the path passed in, not the entry that blocked the removal.
        Zyr::filesystem::remove_all(top);
        ADD_FAILURE() << "expected a filesystem_error";
    } catch (const fs::filesystem_error& e) {
        EXPECT_NE(std::string(e.what()).find("remove_all"), std::string::npos) << e.what();
        EXPECT_EQ(e.path1(), top);
    }
}

TEST(FileSystem, RemoveAndRenameInBothForms)
{
    TempDir dir;
    writeFile(dir / "a", "first");
    writeFile(dir / "b", "second");
    Zyr::filesystem::rename(dir / "a", dir / "b");
    EXPECT_EQ(VelmorTest::readFile(dir / "b"), "first") << "rename replaces the target";

    boost::system::error_code ec;
    Zyr::filesystem::rename(dir / "missing", dir / "c", ec);
    EXPECT_TRUE(ec);
    EXPECT_THROW(Zyr::filesystem::rename(dir / "missing", dir / "c"), fs::filesystem_error);

    EXPECT_TRUE(Zyr::filesystem::remove(dir / "b"));
    // A path that is already gone gives false without an error. A folder with content also gives
    // false below, but there the error is set or thrown.
    EXPECT_FALSE(Zyr::filesystem::remove(dir / "b"));
    fs::create_directories(dir / "full" / "child");
    EXPECT_FALSE(Zyr::filesystem::remove(dir / "full", ec));
    EXPECT_TRUE(ec);
    EXPECT_THROW(Zyr::filesystem::remove(dir / "full"), fs::filesystem_error);
}

// Into an existing folder it is a plain rename; a missing folder is made
// private; a missing source makes no folder.
TEST(FileSystem, RenameMakingFolderMakesOnlyAMissingFolderAndOnlyForAFileThatExists)
{
    TempDir dir;
    // The cases run in order in one TempDir. The last depends on the others having moved a away,
    // which leaves its source missing.
    const struct {
        const char* name;
        bool sourceThere;
        const char* target;
        bool moves;
    } cases[] = {
        {"into the same folder", true, "b", true},
        {"into a missing nested folder", true, "new/inner/b", true},
        {"a missing file", false, "gone/b", false},
    };
    for (const auto& step : cases) {
        SCOPED_TRACE(step.name);
        const fs::path from = dir / "a";
        const fs::path to = dir / step.target;
        if (step.sourceThere) {
            // The content is the case's name, so reading it back at the target proves that this
            // step's file arrived and not one from an earlier step.
            writeFile(from, step.name);
        }
        if (step.moves) {
            Zyr::filesystem::rename_making_folder(from, to);
            EXPECT_EQ(VelmorTest::readFile(to), step.name);
            EXPECT_FALSE(fs::exists(from));
            struct stat st {};
            ASSERT_EQ(::stat(to.parent_path().c_str(), &st), 0);
            // 077 selects the permission bits of group and others, so mode 0700 gives 0. The first
            // case tests the TempDir itself, the second the newly made new/inner.
            EXPECT_EQ(st.st_mode & 077, 0u);
        } else {
            EXPECT_THROW(Zyr::filesystem::rename_making_folder(from, to), fs::filesystem_error);
            EXPECT_FALSE(fs::exists(to.parent_path()));
        }
    }
}
