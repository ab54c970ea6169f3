#pragma once
// Zyr::filesystem: every file removal and rename of the core, and every
// private folder it makes, goes through these, so that one place decides how
// they behave. Each comes in a throwing form
// (boost::filesystem::filesystem_error) and, where callers need one, an
// error-code form that never throws for file-system failures. None of them
// locks or logs.

#include <boost/filesystem/path.hpp>
#include <boost/system/error_code.hpp>

#include <cstdint>

namespace Zyr {
namespace filesystem {

using path = boost::filesystem::path;

// Removes one file, link or empty folder; false when nothing was there.
bool remove(const path& p);
bool remove(const path& p, boost::system::error_code& ec);

// Removes a whole tree and returns the number of files, links and folders
// removed. Links are removed as links, never followed. A failure inside the
// tree does not stop the walk: everything removable goes, and the failure
// reported is the top folder's (not empty). A missing path gives 0 and
// success.
std::uint64_t remove_all(const path& p);
std::uint64_t remove_all(const path& p, boost::system::error_code& ec);

// The operating system's rename: an existing file at the new path is
// replaced.
void rename(const path& from, const path& to);
void rename(const path& from, const path& to, boost::system::error_code& ec);
// The same into a folder that may not exist yet: the folder is made (as
// create_private_directories does) only when the rename finds it missing,
// so a file moved into an existing folder costs no folder calls.
void rename_making_folder(const path& from, const path& to);

// Creates the folder and its missing parents with mode 0700, so that no
// folder of the program's is ever readable by other users, whatever the
// umask. Existing folders are left as they are; a non-folder in the way is
// an error.
void create_private_directories(const path& p);

// Makes an existing folder of this user's owner-only (0700) when group or
// others have any access to it. A folder of another user is left alone.
void restrict_to_owner(const path& p);

} // namespace filesystem
} // namespace Zyr
