#pragma once
// FormEnginePackage: what stands between a downloaded engine archive (code
// the forms page runs) and the Engines folder. An archive is listed and
// its digest checked before anything is unpacked; unpacking and the copy of
// the packaged engine go into a temporary sibling in the Engines folder
// that is renamed into place only once complete, with a manifest of every
// file (relative path, size, SHA-256). A folder that no longer matches its
// manifest is not used. Folders are 0700, files 0600.
//
// The manifest is not encrypted (the C interface offers no storage family
// for it): it catches a copy cut short or changed on disk; the verified
// archive in the encrypted store stays the source to unpack again from.
// Nothing here locks: the manager calls the steps that change the Engines
// folder under its lock.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace Pontrel {

struct FormEnginePackageLimits {
    std::uint64_t maxEntries = 5000;
    std::uint64_t maxUnpackedBytes = 200ull * 1024 * 1024;
    // Unpacked size over compressed size, per entry.
    std::uint64_t maxCompressionRatio = 100;
    // Lower-case hex SHA-256 digests of archives admitted whatever their
    // recorded digest.
    std::vector<std::string> pinnedSha256;

    // From the settings resource: "FormEngineMaxEntries",
    // "FormEngineMaxUnpackedBytes", "FormEngineMaxCompressionRatio" (whole
    // numbers as text) and "FormEnginePinnedSha256" (digests separated by
    // commas or spaces); a missing or unreadable key keeps its default.
    static FormEnginePackageLimits fromSettings();
};

class FormEnginePackage {
public:
    // At the top of every engine folder; no archive entry may use it.
    static constexpr const char* manifestName = ".engine-manifest";
    // Temporary siblings start with this (never a valid engine name).
    static constexpr const char* stagingPrefix = ".staging-";

    // Throws FormEngineError "Form engine package failed verification"
    // (the cause names what failed) unless the archive lists within the
    // limits with no entry outside its folder, and its SHA-1 equals the
    // recorded digest or its SHA-256 is pinned.
    static void verify(const std::filesystem::path& archive, const std::optional<std::string>& recordedSha1,
                       const FormEnginePackageLimits& limits);

    // Unpacks a verified "<name>.zip" into enginesFolder / name, replacing
    // what is there; on failure nothing new is left. Throws what the
    // unpacker threw.
    static void unpack(const std::filesystem::path& archive, const std::filesystem::path& enginesFolder,
                       const std::string& name);

    // Copies the folder to enginesFolder / name the same way.
    static void copyFolder(const std::filesystem::path& source, const std::filesystem::path& enginesFolder,
                           const std::string& name);

    // Whether the folder has its manifest and matches it file for file.
    static bool matchesManifest(const std::filesystem::path& engineFolder);

    // Makes the Engines folder (0700) with its parents.
    static void makeEnginesFolder(const std::filesystem::path& enginesFolder);
};

} // namespace Pontrel
