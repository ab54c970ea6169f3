/*
 * Decides from an archive's listing alone whether it may be unpacked. listWithinLimits walks the
 * entries and puts each through the name, ratio and size tests, and the first failure becomes the
 * cause that refuse throws. isContainedName also serves the manifest check, so a change to its
 * rules affects installed folders as well as new archives.
 */
#include "Pontrel/ModelExtensions/Forms/FormEnginePackageChecks.h"

#include "Pontrel/ModelExtensions/Forms/FormEngineError.h"
#include "Pontrel/Utils/ZipUtil.h"

#include <zip.h>

#include <algorithm>
#include <cstdint>
#include <sstream>
#include <vector>

namespace Pontrel {

namespace FormEnginePackageChecks {

void refuse(const std::string& why)
{
    // The outer text stays the same for every refusal; the reason travels in the nested exception.
    throw FormEngineError("Form engine package failed verification",
                          std::make_exception_ptr(FormEngineError(why, nullptr)));
}

bool isReservedName(const std::string& entry)
{
    // The archive unpacks into the engine folder, whose top holds the
    // manifest and, while it is written, its temporary copy.
    const std::string manifest = FormEnginePackage::manifestName;
    // Without a slash, find returns npos and substr keeps the whole name. ".engine-manifest/x"
    // gives ".engine-manifest", so a folder of that name is refused too.
    const std::string top = entry.substr(0, entry.find('/'));
    return top == manifest || top == manifest + ".new";
}

bool isContainedName(const std::string& name)
{
    if (name.empty() || name.front() == '/' || name.find('\\') != std::string::npos) {
        return false;
    }
    if (std::any_of(name.begin(), name.end(), [](unsigned char c) { return c < 0x20 || c == 0x7f; })) {
        return false;
    }
    // One trailing slash is allowed, as zip archives mark folders that way: "fonts/" is tested as
    // "fonts".
    std::string trimmed = name;
    if (trimmed.back() == '/') {
        trimmed.pop_back();
    }
    std::stringstream segments(trimmed);
    std::string segment;
    while (std::getline(segments, segment, '/')) {
        if (segment.empty() || segment == "." || segment == "..") {
            return false;
        }
    }
    // getline yields no empty segment after a final slash, so "a//", trimmed to "a/", passes the
    // loop and is refused only here.
    return trimmed.empty() ? false : trimmed.back() != '/';
}

namespace {

// size > compressed * ratio, without the product overflowing or a division
// rounding an entry just beyond the ratio down to within it.
bool beyondRatio(std::uint64_t size, std::uint64_t compressed, std::uint64_t ratio)
{
    // An empty entry passes whatever its compressed size, so this must precede the zero test
    // below.
    if (size == 0) {
        return false;
    }
    if (compressed == 0) {
        return true;
    }
    // A ratio of 0 would divide by zero; limits not built by fromSettings may hold one.
    const std::uint64_t allowed = std::max<std::uint64_t>(ratio, 1);
    // With ratio 100 and 10 compressed bytes, 1000 gives 10 remainder 0 and is within; 1001 gives
    // 10 remainder 1 and is beyond.
    return size / allowed > compressed || (size / allowed == compressed && size % allowed != 0);
}

} // namespace

void listWithinLimits(const std::filesystem::path& archive, const FormEnginePackageLimits& limits)
{
    std::vector<ZipFileEntry> entries;
    try {
        entries = ZipUtil::getZipEntries(Halvik::FilePath(archive.string(), nullptr));
    } catch (const std::exception& error) {
        refuse(std::string("unreadable archive: ") + error.what());
    }
    int code = 0;
    zip_t* zip = zip_open(archive.c_str(), ZIP_CHECKCONS | ZIP_RDONLY, &code);
    if (!zip) {
        refuse("unreadable archive");
    }
    const zip_int64_t listed = zip_get_num_entries(zip, 0);
    std::uint64_t total = 0;
    // Reasons are collected rather than thrown, because refuse does not return and would leave the
    // zip handle open.
    std::string why;
    // The loop pairs entries[i] with libzip's index i, which only holds if both listings have the
    // same length.
    if (listed < 0 || std::uint64_t(listed) != entries.size()) {
        why = "entries that cannot be read";
    } else if (entries.size() > limits.maxEntries) {
        why = "too many entries (" + std::to_string(entries.size()) + ")";
    }
    for (std::size_t i = 0; why.empty() && i < entries.size(); ++i) {
        const ZipFileEntry& entry = entries[i];
        zip_stat_t stat;
        zip_stat_init(&stat);
        // libzip flags the fields it filled in; a size without its flag must not be compared.
        if (zip_stat_index(zip, zip_uint64_t(i), 0, &stat) != 0 || !(stat.valid & ZIP_STAT_COMP_SIZE)
            || !(stat.valid & ZIP_STAT_SIZE)) {
            why = "entry information that cannot be read";
        } else if (!isContainedName(entry.path)) {
            why = "an entry outside its folder: " + entry.path;
        } else if (isReservedName(entry.path)) {
            why = "an entry with a reserved name: " + entry.path;
        } else if (beyondRatio(stat.size, stat.comp_size, limits.maxCompressionRatio)) {
            why = "an entry compressed beyond the ratio limit: " + entry.path;
        } else if (stat.size > limits.maxUnpackedBytes - total) {
            // Compared before adding: sizes an archive claims may be near
            // 2^64, and the sum must not wrap.
            why = "an unpacked size over the limit";
        } else {
            // total never exceeds maxUnpackedBytes, which keeps the subtraction above from
            // wrapping. With a limit of 100 and 60 used, 40 more passes and 41 is refused.
            total += stat.size;
        }
    }
    zip_discard(zip);
    if (!why.empty()) {
        refuse("archive with " + why);
    }
}

} // namespace FormEnginePackageChecks

} // namespace Pontrel
