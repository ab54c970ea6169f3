#include "Ostrum/CopyDir.h"

#include "Ostrum/Debug/Channel.h"
#include "Ostrum/StdRegex.h"

#include <boost/filesystem/operations.hpp>

namespace Zyr {
namespace filesystem {

namespace fs = boost::filesystem;

bool copyDir(const fs::path& source, const fs::path& destination)
{
    try {
        if (!fs::exists(source) || !fs::is_directory(source)) {
            ZYR_ERROR("FileSystem", "Source directory {0} does not exist or is not a directory.", source.string());
            return false;
        }
        if (fs::exists(destination)) {
            ZYR_ERROR("FileSystem", "Destination directory  {0} already exists.", destination.string());
            return false;
        }
        if (!fs::create_directory(destination)) {
            ZYR_ERROR("FileSystem", "Unable to create destination directory {0}", destination.string());
            return false;
        }
    } catch (const fs::filesystem_error& e) {
        ZYR_ERROR("FileSystem", "Exception copying: {0}", std::string(e.what()));
        return false;
    }

    for (fs::directory_iterator it(source), end; it != end; ++it) {
        try {
            const fs::path target = destination / it->path().filename();
            // The entry's own status: a link is copied as a link, never
            // entered or read through.
            const fs::file_status status = it->symlink_status();
            if (fs::is_symlink(status)) {
                fs::copy_symlink(it->path(), target);
            } else if (fs::is_directory(status)) {
                if (!copyDir(it->path(), target)) {
                    return false;
                }
            } else {
                fs::copy_file(it->path(), target, fs::copy_options::none);
            }
        } catch (const fs::filesystem_error& e) {
            ZYR_ERROR("FileSystem", "Exception copying directory: {0}", std::string(e.what()));
        }
    }
    return true;
}

boost::optional<fs::path> findFileMatching(const fs::path& folder, const std::string& pattern)
{
    const std::regex expression(pattern);
    for (fs::directory_iterator it(folder), end; it != end; ++it) {
        if (std::regex_match(it->path().filename().string(), expression)) {
            return it->path();
        }
    }
    return boost::none;
}

} // namespace filesystem
} // namespace Zyr
