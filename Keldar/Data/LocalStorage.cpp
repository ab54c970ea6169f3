#include "Keldar/Data/LocalStorage.h"

#include "Ostrum/Debug/Channel.h"

#include <boost/filesystem/operations.hpp>
#include <boost/make_shared.hpp>

#include <fcntl.h>

namespace {

const char* const kChannel = "LocalStorage";

void createFolders(const boost::filesystem::path& folder)
{
    if (folder.empty() || boost::filesystem::exists(folder))
        return;
    createFolders(folder.parent_path());
    ZYR_DEBUG(kChannel, "Creating directory {0} for file write handle", folder.string());
    boost::filesystem::create_directory(folder);
    boost::filesystem::permissions(folder, boost::filesystem::owner_all);
}

} // namespace

InputStreamPtr LocalStorage::openRead(const boost::filesystem::path& path, Zyr::Crypto::KeyType) const
{
    auto stream = boost::make_shared<InputStream>(path);
    if (!stream->get().good()) {
        ZYR_ERROR(kChannel, "Error opening path {0} for reading - InputStream not good", path.string());
        if (!boost::filesystem::exists(path))
            ZYR_ERROR(kChannel, "File does not exist at path {0} for reading - InputStream not good", path.string());
        throw FileOpenError() << errinfo_path(path);
    }
    return stream;
}

OutputStreamPtr LocalStorage::openWrite(const boost::filesystem::path& path, Zyr::Crypto::KeyType,
                                        const boost::filesystem::path&, CreateBehaviour behaviour) const
{
    ZYR_DEBUG(kChannel, "Opening file {0} for writing...", path.string());
    createFolders(path.parent_path());
    int flags = O_CREAT;
    switch (behaviour) {
    case CreateNew:
        if (boost::filesystem::exists(boost::filesystem::symlink_status(path))) {
            ZYR_ERROR(kChannel, "File already exists: {0}", path.string());
            throw FileAlreadyExists() << errinfo_path(path);
        }
        flags |= O_EXCL;
        break;
    case ReuseEmpty:
        if (!boost::filesystem::is_regular_file(path)) {
            ZYR_ERROR(kChannel, "File doesn't exist: {0}", path.string());
            throw FileDoesNotExist() << errinfo_path(path);
        }
        if (const auto size = boost::filesystem::file_size(path); size != 0) {
            ZYR_ERROR(kChannel, "File isn't empty (size {1}): {0}", path.string(), size);
            throw FileNotEmpty() << errinfo_path(path);
        }
        flags |= O_TRUNC;
        break;
    default:
        flags |= O_TRUNC;
        break;
    }
    return boost::make_shared<OutputStream>(path, flags);
}
