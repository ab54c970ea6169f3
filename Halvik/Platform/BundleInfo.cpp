/*
 * Loads one JSON object from the settings resource into a map and answers text look-ups from it. A
 * failed load leaves the map empty, so look-ups then give no value instead of an error.
 */
#include "Halvik/Platform/BundleInfo.h"

#include "Halvik/Util/Log.h"
#include "Halvik/iOS/PlatformIOS/FilesystemIOS.h"
#include "Halvik/iOS/PlatformIOS/JsonIOS.h"

#include <memory>

namespace Halvik {

BundleInfo::BundleInfo(Filesystem& filesystem, JsonService& json)
{
    std::optional<JsonObject> read;
    try {
        read = json.parse(*filesystem.readResource(resourceName));
    } catch (...) {
        Log::warning(std::string("Could not read the settings resource ") + resourceName, std::current_exception());
        return;
    }
    if (!read) {
        Log::warning(std::string("The settings resource ") + resourceName + " holds no JSON object");
        return;
    }
    values_ = std::move(*read);
}

const BundleInfo& BundleInfo::main()
{
    // The static local is built once, even when several threads make the first call together. A
    // failed read is therefore kept too and not tried again.
    static const BundleInfo info = [] {
        auto filesystem = std::make_shared<FilesystemIOS>();
        JsonIOS json(filesystem);
        return BundleInfo(*filesystem, json);
    }();
    return info;
}

std::optional<std::string> BundleInfo::string(const std::string& key) const
{
    const auto found = values_.find(key);
    if (found == values_.end() || !found->second.is_string()) {
        return std::nullopt;
    }
    return found->second.get<std::string>();
}

} // namespace Halvik
