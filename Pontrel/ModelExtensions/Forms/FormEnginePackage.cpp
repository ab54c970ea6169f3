/*
 * Checks an engine archive, builds its folder under a staging name, and later tells whether an
 * installed folder is still as it was built. unpack does not check the archive itself, so verify
 * has to come first. unpack and copyFolder differ only in how they fill the staging folder; both
 * then go through sealFolder and putInPlace. matchesManifest reads back what sealFolder wrote, so
 * the two must agree on keys, path form and digest case. State between calls lives on disk only.
 */
#include "Pontrel/ModelExtensions/Forms/FormEnginePackage.h"

#include "Pontrel/ModelExtensions/Forms/FormEngineError.h"
#include "Pontrel/ModelExtensions/Forms/FormEnginePackageChecks.h"
#include "Pontrel/Utils/ZipUtil.h"
#include "Pontrel/application/ApplicationServices.h"
#include "Pontrel/helpers/FilePathPC.h"

#include "Halvik/Platform/BundleInfo.h"
#include "Halvik/Platform/Platform.h"
#include "Halvik/Platform/PlatformFactory.h"
#include "Halvik/Platform/PlatformServices.h"
#include "Halvik/Security/Digester.h"
#include "Halvik/Security/Encryption.h"
#include "Halvik/Util/Bytes.h"
#include "Halvik/Util/BytesFactory.h"

#include <nlohmann/json.hpp>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <fstream>
#include <map>
#include <random>
#include <sstream>

namespace fs = std::filesystem;

namespace Pontrel {

namespace {

// Accepts digits only, because std::stoull would also take a sign or leading space: "5000" gives
// 5000, while "-1", which stoull would wrap to a huge limit, gives nullopt.
std::optional<std::uint64_t> wholeNumberSetting(const Halvik::BundleInfo& settings, const std::string& key)
{
    const auto text = settings.string(key);
    if (!text || text->empty() || !std::all_of(text->begin(), text->end(), [](unsigned char c) { return std::isdigit(c); })) {
        return std::nullopt;
    }
    // Digits alone can still exceed 64 bits: twenty nines make stoull throw, and the caller then
    // keeps its default.
    try {
        return std::stoull(*text);
    } catch (...) {
        return std::nullopt;
    }
}

std::string lowerCased(std::string text)
{
    // The unsigned char parameter matters: std::tolower is undefined for negative values, which a
    // plain char may hold.
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return text;
}

const std::shared_ptr<Halvik::Encryption>& digestService()
{
    return ApplicationServices::instance()->platformServices->encryption();
}

// Lower-case hex digest of the file's bytes; throws when it cannot be read.
std::string fileDigest(const fs::path& file, bool sha256)
{
    const auto& crypto = digestService();
    if (!crypto) {
        throw FormEngineError("No digest service", nullptr);
    }
    const Halvik::DigesterPtr digester = sha256 ? crypto->makeSha256Digester() : crypto->makeSha1Digester();
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        throw FormEngineError("Cannot read " + file.filename().string(), nullptr);
    }
    const Halvik::BytesPtr chunk = Halvik::Platform::Factory().bytesFactory()->emptyBytes();
    Halvik::ByteArray block(64 * 1024);
    // The last, short read sets the stream's fail state but still reports its bytes through
    // gcount, so the tail is hashed before the loop ends. A file of 150000 bytes is read as 65536,
    // 65536 and 18928.
    while (in) {
        in.read(reinterpret_cast<char*>(block.data()), std::streamsize(block.size()));
        const std::streamsize got = in.gcount();
        if (got > 0) {
            chunk->setByteArray(Halvik::ByteArray(block.begin(), block.begin() + got));
            digester->update(*chunk);
        }
    }
    // End of file sets only the eof and fail bits; the bad bit means a real read error, and
    // without this test the digest of a mere prefix would be returned.
    if (in.bad()) {
        throw FormEngineError("Read error in " + file.filename().string(), nullptr);
    }
    return lowerCased(digester->digest()->toHex());
}

using FormEnginePackageChecks::isContainedName;
using FormEnginePackageChecks::listWithinLimits;
using FormEnginePackageChecks::refuse;

// mkdir tests and claims the name in one step, so a name already taken just leads to another
// random suffix. Any other failure, such as a missing parent, also uses up the 16 attempts and
// throws, which is why callers run makeEnginesFolder first.
fs::path stagingFolder(const fs::path& enginesFolder, const std::string& name)
{
    std::random_device random;
    for (int attempt = 0; attempt < 16; ++attempt) {
        const fs::path candidate = enginesFolder / (std::string(FormEnginePackage::stagingPrefix) + name + "-"
                                                    + std::to_string(random()));
        if (::mkdir(candidate.c_str(), 0700) == 0) {
            return candidate;
        }
    }
    throw FormEngineError("Could not make a staging folder in " + enginesFolder.string(), nullptr);
}

// Folders 0700, files 0600, and the manifest of the files written
// atomically beside them.
void sealFolder(const fs::path& folder)
{
    fs::permissions(folder, fs::perms::owner_all, fs::perm_options::replace);
    nlohmann::json files = nlohmann::json::array();
    std::map<std::string, fs::path> ordered;
    for (auto it = fs::recursive_directory_iterator(folder); it != fs::recursive_directory_iterator(); ++it) {
        // symlink_status looks at the link itself. Following it would change permissions on, and
        // hash, something outside the folder.
        const fs::file_status status = it->symlink_status();
        if (fs::is_symlink(status)) {
            throw FormEngineError("Link in engine folder: " + it->path().string(), nullptr);
        }
        if (fs::is_directory(status)) {
            // Set while the folder is being visited, before the iterator steps into it, so that
            // its contents can be listed.
            fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::replace);
        } else {
            fs::permissions(it->path(), fs::perms::owner_read | fs::perms::owner_write, fs::perm_options::replace);
            ordered.emplace(fs::relative(it->path(), folder).generic_string(), it->path());
        }
    }
    // Hashing starts after the walk, from a map sorted by relative path, so the manifest text does
    // not depend on directory order. The manifest is created later still and so does not list
    // itself.
    for (const auto& [relative, path] : ordered) {
        files.push_back({{"path", relative}, {"size", fs::file_size(path)}, {"sha256", fileDigest(path, true)}});
    }
    const std::string text = files.dump();
    const fs::path temporary = folder / (std::string(FormEnginePackage::manifestName) + ".new");
    // O_EXCL fails if the temporary name exists already; isReservedName keeps archive entries from
    // taking it.
    const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) {
        throw FormEngineError("Could not write the engine manifest", nullptr);
    }
    std::size_t written = 0;
    while (written < text.size()) {
        // write may take fewer bytes than asked, so each round continues after those already
        // written.
        const ssize_t n = ::write(fd, text.data() + written, text.size() - written);
        if (n <= 0) {
            ::close(fd);
            throw FormEngineError("Could not write the engine manifest", nullptr);
        }
        written += std::size_t(n);
    }
    // Synced before the rename, so that the final name does not come to stand for text still
    // unwritten. close is evaluated first in the next condition, which releases the descriptor
    // even when the sync failed.
    const bool synced = ::fsync(fd) == 0;
    if (::close(fd) != 0 || !synced) {
        throw FormEngineError("Could not write the engine manifest", nullptr);
    }
    fs::rename(temporary, folder / FormEnginePackage::manifestName);
}

// Moves the staged folder into place, replacing a previous one.
void putInPlace(const fs::path& staged, const fs::path& target)
{
    std::error_code ec;
    // A missing target is no error here, so a first install passes. An existing one has to go
    // because rename does not replace a folder that has contents.
    fs::remove_all(target, ec);
    if (ec) {
        throw FormEngineError("Could not replace " + target.string() + ": " + ec.message(), nullptr);
    }
    // Both paths lie under the Engines folder, so the rename moves the tree without copying it.
    fs::rename(staged, target);
}

// Owns the staging folder for one scope. If a step throws, the partial tree goes with it; after
// putInPlace only the emptied parent is left to delete. Not copyable, since the copy's destructor
// would delete the folder while it is still in use.
class StagingRemoval {
public:
    explicit StagingRemoval(fs::path folder) : folder_(std::move(folder)) {}
    ~StagingRemoval()
    {
        // Errors are dropped, because an exception leaving a destructor during unwinding would end
        // the program.
        std::error_code ec;
        fs::remove_all(folder_, ec);
    }
    StagingRemoval(const StagingRemoval&) = delete;
    StagingRemoval& operator=(const StagingRemoval&) = delete;

private:
    fs::path folder_;
};

} // namespace

FormEnginePackageLimits FormEnginePackageLimits::fromSettings()
{
    FormEnginePackageLimits limits;
    const auto services = ApplicationServices::instance()->platformServices;
    // Without these services the defaults apply and nothing is pinned, so only a recorded SHA-1
    // can admit an archive.
    if (!services || !services->filesystem() || !services->jsonService()) {
        return limits;
    }
    const Halvik::BundleInfo settings(*services->filesystem(), *services->jsonService());
    limits.maxEntries = wholeNumberSetting(settings, "FormEngineMaxEntries").value_or(limits.maxEntries);
    limits.maxUnpackedBytes = wholeNumberSetting(settings, "FormEngineMaxUnpackedBytes").value_or(limits.maxUnpackedBytes);
    // A setting of "0" is raised to 1 here. The other two limits keep a zero, and zero entries
    // then refuses every archive that has one.
    limits.maxCompressionRatio
        = std::max<std::uint64_t>(1, wholeNumberSetting(settings, "FormEngineMaxCompressionRatio")
                                         .value_or(limits.maxCompressionRatio));
    if (const auto pinned = settings.string("FormEnginePinnedSha256")) {
        std::string text = *pinned;
        // Extraction with >> skips runs of white space, so "AA, bb" yields "aa" and "bb" with no
        // empty digest between them.
        std::replace(text.begin(), text.end(), ',', ' ');
        std::stringstream digests(text);
        std::string digest;
        while (digests >> digest) {
            limits.pinnedSha256.push_back(lowerCased(digest));
        }
    }
    return limits;
}

void FormEnginePackage::verify(const fs::path& archive, const std::optional<std::string>& recordedSha1,
                               const FormEnginePackageLimits& limits)
{
    std::string sha1;
    std::string sha256;
    // Turns a digest failure into the same refusal as a mismatch, with the original description as
    // its cause.
    try {
        sha1 = fileDigest(archive, false);
        sha256 = fileDigest(archive, true);
    } catch (const FormEngineError& error) {
        refuse(error.description());
    }
    // An absent or empty record never matches. The record is lower-cased because fileDigest
    // returns lower case.
    const bool recorded = recordedSha1 && !recordedSha1->empty() && lowerCased(*recordedSha1) == sha1;
    const bool pinned = std::find(limits.pinnedSha256.begin(), limits.pinnedSha256.end(), sha256)
                        != limits.pinnedSha256.end();
    if (!recorded && !pinned) {
        refuse("archive digest differs from the downloaded document's");
    }
    // A pinned digest does not exempt an archive from the limits. The listing comes last, so an
    // archive with an unknown digest is refused before its entries are read.
    listWithinLimits(archive, limits);
}

void FormEnginePackage::makeEnginesFolder(const fs::path& enginesFolder)
{
    fs::create_directories(enginesFolder);
    // create_directories leaves an existing folder as it is, so the mode is set again each time.
    fs::permissions(enginesFolder, fs::perms::owner_all, fs::perm_options::replace);
}

void FormEnginePackage::unpack(const fs::path& archive, const fs::path& enginesFolder, const std::string& name)
{
    makeEnginesFolder(enginesFolder);
    const fs::path staging = stagingFolder(enginesFolder, name);
    // Declared directly after the folder is made, so that a throw from any later step clears it.
    const StagingRemoval guard(staging);
    ZipUtil::extractZip(*filePath(archive.string()), *filePath(staging.string()));
    const fs::path staged = staging / name;
    if (!fs::is_directory(staged)) {
        // An archive without entries makes nothing.
        fs::create_directory(staged);
    }
    // Sealed before the move, so the final name does not appear without a manifest.
    sealFolder(staged);
    putInPlace(staged, enginesFolder / name);
}

void FormEnginePackage::copyFolder(const fs::path& source, const fs::path& enginesFolder, const std::string& name)
{
    makeEnginesFolder(enginesFolder);
    const fs::path staging = stagingFolder(enginesFolder, name);
    const StagingRemoval guard(staging);
    const fs::path staged = staging / name;
    // Creates staged and puts the source's contents directly into it; a missing source throws.
    fs::copy(source, staged, fs::copy_options::recursive);
    sealFolder(staged);
    putInPlace(staged, enginesFolder / name);
}

// Works in two passes: the first finds listed files that are missing or changed, the second counts
// the files present to find extra ones. With 3 listed and 4 present the folder does not match.
bool FormEnginePackage::matchesManifest(const fs::path& engineFolder)
{
    try {
        std::ifstream in(engineFolder / manifestName, std::ios::binary);
        if (!in) {
            return false;
        }
        const nlohmann::json files = nlohmann::json::parse(in);
        if (!files.is_array()) {
            return false;
        }
        std::size_t listed = 0;
        for (const nlohmann::json& file : files) {
            const std::string relative = file.at("path").get<std::string>();
            // The manifest is plain text on disk, so its paths are checked before use; "../x"
            // would otherwise lead out of the folder.
            if (!isContainedName(relative)) {
                return false;
            }
            const fs::path path = engineFolder / relative;
            // The cheap tests come first: a file of the wrong size is rejected without being
            // hashed.
            if (!fs::is_regular_file(fs::symlink_status(path)) || fs::file_size(path) != file.at("size").get<std::uintmax_t>()
                || fileDigest(path, true) != file.at("sha256").get<std::string>()) {
                return false;
            }
            ++listed;
        }
        std::size_t present = 0;
        for (auto it = fs::recursive_directory_iterator(engineFolder); it != fs::recursive_directory_iterator(); ++it) {
            const fs::file_status status = it->symlink_status();
            if (fs::is_symlink(status)) {
                return false;
            }
            // The manifest is not in its own list, so counting it would put the totals out by one.
            if (!fs::is_directory(status) && it->path().filename() != manifestName) {
                ++present;
            }
        }
        return present == listed;
    } catch (...) {
        // Malformed JSON, a missing key, a value of the wrong type and a file system error all
        // arrive here and count as no match.
        return false;
    }
}

} // namespace Pontrel
