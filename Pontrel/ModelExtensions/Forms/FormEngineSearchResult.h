#pragma once
// FormEngineSearchResult: the answer to one request for a library's forms
// engine: whether it is ready, where its page is and, when not, why. One per
// request, owned by the caller; the version record is read once and kept.
// FormEngineVersionMetadata: the engine's "versionMetadata.json", read on
// every access from the object it was made with.

#include "Pontrel/ModelExtensions/Forms/FormEngineError.h"

#include "Halvik/Platform/Filesystem/FilePath.h"
#include "Halvik/Platform/Json/JsonWrapper.h"

#include <memory>
#include <optional>
#include <string>

namespace Halvik {
class JsonService;
}

namespace Pontrel {

class VersionNumber;

class FormEngineVersionMetadata : public Halvik::JsonWrapper {
public:
    using Halvik::JsonWrapper::JsonWrapper;

    std::optional<std::string> version() const { return getString("version"); }
    std::optional<std::string> commit() const { return getString("commit"); }
    std::optional<std::string> minimumAppVersion() const { return getString("minimumAppVersion"); }
    std::optional<std::string> minimumServerVersion() const { return getString("minimumServerVersion"); }
    // Parsed from "version" and "minimumAppVersion"; absent with the key.
    std::shared_ptr<VersionNumber> versionNum() const;
    std::shared_ptr<VersionNumber> minimumAppVersionNum() const;
};

class FormEngineSearchResult {
public:
    // Engine folders live in enginesFolder; the version record is parsed
    // with the JSON service.
    FormEngineSearchResult(std::string enginesFolder, std::shared_ptr<Halvik::JsonService> json);

    std::string name;
    bool ready = false;
    std::optional<FormEngineError> error;
    Halvik::FilePathPtr formHtmlPath;
    std::optional<FormEngineVersionMetadata> versionMetadata;

    const std::string& getName() const { return name; }
    bool isReady() const { return ready; }
    std::optional<std::string> getError() const;
    bool hasError() const { return error.has_value(); }
    const Halvik::FilePathPtr& getFormHtmlPath() const { return formHtmlPath; }
    Halvik::FilePathPtr getPathRelativeToFormHtml(const std::string& filename) const;
    Halvik::FilePathPtr engineFolder() const;
    bool enginePresent() const;
    // The cached record, else the one read now (cached when it parses).
    const std::optional<FormEngineVersionMetadata>& getVersionMetadata();

private:
    std::string enginesFolder_;
    std::shared_ptr<Halvik::JsonService> json_;
};

} // namespace Pontrel
