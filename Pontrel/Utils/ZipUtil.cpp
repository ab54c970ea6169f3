/*
 * Lists an archive in one pass: open it, ask for the entry count, then query each index and copy
 * the usable answers into plain values. The result holds no libzip pointer, so it stays valid
 * after the archive is discarded on return.
 */
#include "Pontrel/Utils/ZipUtil.h"

#include "Halvik/iOS/PlatformIOS/ByteCoding.h"

#include <zip.h>

#include <cstring>
#include <memory>

namespace Pontrel {

namespace {

// libzip's stricter consistency check on opening (ZIP_CHECKCONS).
constexpr int zipOpenFlags = 4;

// Lets unique_ptr end the archive on every way out, including an exception while the vector grows.
struct ZipDiscard {
    void operator()(zip_t* archive) const { zip_discard(archive); }
};

} // namespace

std::vector<ZipFileEntry> ZipUtil::getZipEntries(const Halvik::FilePath& file)
{
    int error = 0;
    const std::unique_ptr<zip_t, ZipDiscard> archive(zip_open(file.path().c_str(), zipOpenFlags, &error));
    if (!archive) {
        throw ZipError("Could not open zip file. Error number: " + std::to_string(error));
    }
    std::vector<ZipFileEntry> entries;
    const zip_int64_t count = zip_get_num_entries(archive.get(), 0);
    for (zip_int64_t index = 0; index < count; ++index) {
        zip_stat_t stat;
        std::memset(&stat, 0, sizeof stat);
        if (zip_stat_index(archive.get(), zip_uint64_t(index), 0, &stat) == -1) {
            // A skipped entry leaves a gap in the refs: of indexes 0, 1 and 2 with 1 unreadable,
            // the result holds refs 0 and 2.
            continue;
        }
        if (stat.valid == 0 || stat.name == nullptr || !Halvik::ByteCoding::isValidUTF8(stat.name)) {
            continue;
        }
        ZipFileEntry entry;
        entry.size = stat.size;
        entry.path = stat.name;
        // std::any_cast needs the exact stored type, so the cast fixes the type that readers must
        // ask for.
        entry.ref = std::uint64_t(stat.index);
        entries.push_back(std::move(entry));
    }
    return entries;
}

} // namespace Pontrel
