#pragma once
// One entry of a listed folder with the properties read while listing.

#include "Halvik/Util/Date.h"

#include <cstdint>
#include <memory>
#include <string>

namespace Halvik {

class FilePath;

struct DirectoryEntry {
    std::string name;
    // The listed folder's path joined with the name, on the same service.
    std::shared_ptr<FilePath> path;
    // 0 for anything that is not a regular file.
    std::int64_t size = 0;
    // The Unix epoch when the platform gives none.
    Date modificationDate;
    bool isDirectory = false;
};

} // namespace Halvik
