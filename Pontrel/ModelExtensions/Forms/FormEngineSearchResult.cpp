/*
 * Answers path and version questions about one located forms engine, working from the engine's
 * name, the engines folder and the path of its page. The folder and the version record are looked
 * up on disk on request, and file system errors there read as "not present". A version record that
 * parses is kept in a public field, which the engines manager clears when it switches to another
 * engine.
 */
#include "Pontrel/ModelExtensions/Forms/FormEngineSearchResult.h"

#include "Pontrel/generated/Wrappers/Support.h"
#include "Pontrel/helpers/FilePathPC.h"

#include "Halvik/Platform/Json/JsonService.h"

#include <filesystem>

namespace Pontrel {

namespace {

std::shared_ptr<VersionNumber> parsedVersion(const std::optional<std::string>& text)
{
    return text ? VersionNumber::read(*text) : nullptr;
}

} // namespace

std::shared_ptr<VersionNumber> FormEngineVersionMetadata::versionNum() const
{
    return parsedVersion(version());
}

std::shared_ptr<VersionNumber> FormEngineVersionMetadata::minimumAppVersionNum() const
{
    return parsedVersion(minimumAppVersion());
}

FormEngineSearchResult::FormEngineSearchResult(std::string enginesFolder, std::shared_ptr<Halvik::JsonService> json)
    : formHtmlPath(filePath("")), enginesFolder_(std::move(enginesFolder)), json_(std::move(json))
{
}

std::optional<std::string> FormEngineSearchResult::getError() const
{
    if (!error) {
        return std::nullopt;
    }
    return error->Message();
}

Halvik::FilePathPtr FormEngineSearchResult::getPathRelativeToFormHtml(const std::string& filename) const
{
    // With the page at E/html/form.html, "../versionMetadata.json" gives
    // E/html/../versionMetadata.json, the record beside the html folder. The result follows
    // formHtmlPath, so that must be set first.
    return filePath((std::filesystem::path(formHtmlPath->path()).parent_path() / filename).string());
}

Halvik::FilePathPtr FormEngineSearchResult::engineFolder() const
{
    return filePath((std::filesystem::path(enginesFolder_) / name).string());
}

bool FormEngineSearchResult::enginePresent() const
{
    std::error_code ec;
    return std::filesystem::is_directory(engineFolder()->path(), ec);
}

const std::optional<FormEngineVersionMetadata>& FormEngineSearchResult::getVersionMetadata()
{
    // Only a parsed record ends the search: after a missing or unreadable file the next call looks
    // again.
    if (versionMetadata || !json_) {
        return versionMetadata;
    }
    const Halvik::FilePathPtr file = getPathRelativeToFormHtml("../versionMetadata.json");
    std::error_code ec;
    if (!std::filesystem::is_regular_file(file->path(), ec)) {
        return versionMetadata;
    }
    try {
        if (auto parsed = json_->parseObjectFromFile(*file)) {
            versionMetadata.emplace(std::move(*parsed));
        }
    } catch (...) {
        // An unreadable record counts as none, and nothing is kept.
    }
    return versionMetadata;
}

} // namespace Pontrel
