#pragma once
// Folder copy and file search of Zyr::filesystem. Neither locks nor is
// atomic: callers that share a folder between threads serialise their use,
// and changes made meanwhile by others show up as entries that fail or
// appear later.

#include <boost/filesystem/path.hpp>
#include <boost/optional/optional.hpp>

#include <string>

namespace Zyr {
namespace filesystem {

// Copies the tree below source into destination, which must not exist yet
// (its parent must). Symbolic links inside the tree are recreated as links
// and never followed, so a link cannot pull files from outside the tree
// into the copy. Returns false, after logging, when the checks fail or a
// subfolder cannot be made; an entry that fails to copy is logged and
// skipped. Whatever was copied stays. A failure to list the source folder
// propagates as the library's file-system error.
bool copyDir(const boost::filesystem::path& source, const boost::filesystem::path& destination);

// The first entry of the folder (files, folders and links alike) whose whole
// name matches the ECMAScript regular expression. A malformed pattern raises
// std::regex_error, a folder that cannot be listed the file-system error.
boost::optional<boost::filesystem::path> findFileMatching(const boost::filesystem::path& folder,
                                                          const std::string& pattern);

} // namespace filesystem
} // namespace Zyr
