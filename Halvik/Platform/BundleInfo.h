#pragma once
// BundleInfo: the settings of the utility library, the bridge and the
// desktop interface, one JSON object in the resource "Info.json" (each key
// with its default in the shipped file; nothing is compiled in). The
// process's object is read once, at first use, through the file-system
// service's readResource; a missing or unreadable file gives no settings
// and one WARN. Read-only afterwards: any thread.

#include "Halvik/Platform/Filesystem/Filesystem.h"
#include "Halvik/Platform/Json/JsonService.h"
#include "Halvik/Platform/Json/JsonTypes.h"

#include <optional>
#include <string>

namespace Halvik {

class BundleInfo {
public:
    static constexpr const char* resourceName = "Info.json";

    // Reads the resource now.
    BundleInfo(Filesystem& filesystem, JsonService& json);

    // The process's settings, read on first call.
    static const BundleInfo& main();

    // The key's text; absent when the key is missing or not a text.
    std::optional<std::string> string(const std::string& key) const;

private:
    JsonObject values_;
};

} // namespace Halvik
