#pragma once
// ZipUtil: listing the entries of a zip archive (libzip, linked directly)
// and extracting an archive through the core's extraction. The listing only
// reads: the archive is opened with libzip's consistency check and always
// discarded, never written back, and an entry whose information or name
// cannot be read as UTF-8 is left out. Any thread may call; nothing is shared.

#include "Halvik/Platform/Filesystem/FilePath.h"
#include "Halvik/Util/BaseError.h"

#include <any>
#include <cstdint>
#include <string>
#include <vector>

namespace Pontrel {

class ZipError : public Halvik::BaseError {
public:
    using Halvik::BaseError::BaseError;
};

class ZipFileEntry {
public:
    std::uint64_t size = 0;
    // Left empty by the listing: nothing reads it.
    std::string name;
    // The entry's name in the archive, folders separated by "/".
    std::string path;
    // The entry's index in the archive, as std::uint64_t.
    std::any ref;
};

class ZipUtil {
public:
    // In the archive's index order. Throws ZipError when the archive cannot
    // be opened ("Could not open zip file. Error number: " and libzip's code).
    static std::vector<ZipFileEntry> getZipEntries(const Halvik::FilePath& file);
    // "<name>.zip" into the folder "<name>" of the destination, by the core.
    // Its failures (absolute names, "..", links) throw PontrelError, and what
    // it made is removed.
    static void extractZip(const Halvik::FilePath& zipFile, const Halvik::FilePath& destination);
};

} // namespace Pontrel
