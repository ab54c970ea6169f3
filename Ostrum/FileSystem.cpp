#include "Ostrum/FileSystem.h"

#include "Halvik/iOS/PlatformIOS/UserFolders.h"

#include <boost/filesystem/operations.hpp>

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace Zyr {
namespace filesystem {

namespace {

std::uint64_t removeTree(const path& p, boost::system::error_code& ec)
{
    ec.clear();
    const auto st = boost::filesystem::symlink_status(p, ec);
    if (ec) {
        return 0;
    }
    std::uint64_t count = 0;
    if (boost::filesystem::is_directory(st)) {
        boost::system::error_code listError;
        boost::filesystem::directory_iterator it(p, listError);
        if (!listError) {
            const boost::filesystem::directory_iterator end;
            while (it != end) {
                boost::system::error_code entryError;
                count += removeTree(it->path(), entryError);
                it.increment(listError);
                if (listError) {
                    break;
                }
            }
        }
    }
    if (Zyr::filesystem::remove(p, ec)) {
        ++count;
    }
    return count;
}

} // namespace

bool remove(const path& p)
{
    return boost::filesystem::remove(p);
}

bool remove(const path& p, boost::system::error_code& ec)
{
    return boost::filesystem::remove(p, ec);
}

std::uint64_t remove_all(const path& p)
{
    if (!boost::filesystem::exists(boost::filesystem::status(p))) {
        return 0;
    }
    boost::system::error_code ec;
    const std::uint64_t count = removeTree(p, ec);
    if (ec) {
        throw boost::filesystem::filesystem_error("remove_all", p, ec);
    }
    return count;
}

std::uint64_t remove_all(const path& p, boost::system::error_code& ec)
{
    const auto st = boost::filesystem::status(p, ec);
    if (ec || !boost::filesystem::exists(st)) {
        ec.clear();
        return 0;
    }
    return removeTree(p, ec);
}

void rename(const path& from, const path& to)
{
    boost::filesystem::rename(from, to);
}

void rename(const path& from, const path& to, boost::system::error_code& ec)
{
    boost::filesystem::rename(from, to, ec);
}

void rename_making_folder(const path& from, const path& to)
{
    boost::system::error_code error;
    boost::filesystem::rename(from, to, error);
    if (!error) {
        return;
    }
    if (error.value() != ENOENT || boost::filesystem::is_directory(to.parent_path())
        || !boost::filesystem::exists(from)) {
        throw boost::filesystem::filesystem_error("rename", from, to, error);
    }
    create_private_directories(to.parent_path());
    boost::filesystem::rename(from, to);
}

void create_private_directories(const path& p)
{
    if (const int error = Halvik::UserFolders::makeDirectories(p.string())) {
        throw boost::filesystem::filesystem_error("Could not create folder", p,
                                                  boost::system::error_code(error, boost::system::system_category()));
    }
}

void restrict_to_owner(const path& p)
{
    struct stat st {};
    if (::lstat(p.c_str(), &st) != 0) {
        throw boost::filesystem::filesystem_error("Could not read the folder's status", p,
                                                  boost::system::error_code(errno, boost::system::system_category()));
    }
    if (!S_ISDIR(st.st_mode) || st.st_uid != ::geteuid() || (st.st_mode & 077) == 0) {
        return;
    }
    if (::chmod(p.c_str(), st.st_mode & 0700) != 0) {
        throw boost::filesystem::filesystem_error("Could not make the folder private", p,
                                                  boost::system::error_code(errno, boost::system::system_category()));
    }
}

} // namespace filesystem
} // namespace Zyr
