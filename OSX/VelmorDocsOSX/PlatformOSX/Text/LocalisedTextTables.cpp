#include "OSX/VelmorDocsOSX/PlatformOSX/Text/LocalisedTextTables.h"

#include "Ostrum/Debug/Channel.h"

#include <boost/filesystem/fstream.hpp>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdlib>

namespace {

constexpr const char* kLocalisedTextsChannel = "LocalisedString";

// ASCII only, whatever the process's locale.
bool isAsciiLetter(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

bool isAsciiLetterOrDigit(char c)
{
    return isAsciiLetter(c) || (c >= '0' && c <= '9');
}

// "ll" or "lll", optionally "_" and a region of letters or digits.
bool isLanguageCode(const std::string& name)
{
    const auto underscore = name.find('_');
    const std::string language = name.substr(0, underscore);
    if (language.size() < 2 || language.size() > 3 || !std::all_of(language.begin(), language.end(), isAsciiLetter)) {
        return false;
    }
    if (underscore == std::string::npos) {
        return true;
    }
    const std::string region = name.substr(underscore + 1);
    return !region.empty() && region.size() <= 8
           && std::all_of(region.begin(), region.end(), isAsciiLetterOrDigit);
}

} // namespace

std::vector<std::string> LocalisedTextTables::languagesFor(const std::string& localeName)
{
    // Codeset and modifier name no table: "fr_CA.UTF-8@euro" is fr_CA.
    const std::string name = localeName.substr(0, localeName.find_first_of(".@"));
    std::vector<std::string> languages;
    if (isLanguageCode(name)) {
        languages.push_back(name);
        if (const auto underscore = name.find('_'); underscore != std::string::npos) {
            languages.push_back(name.substr(0, underscore));
        }
    }
    if (std::find(languages.begin(), languages.end(), "en") == languages.end()) {
        languages.push_back("en");
    }
    return languages;
}

std::vector<std::string> LocalisedTextTables::languagesFromEnvironment()
{
    for (const char* variable : {"LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* value = std::getenv(variable);
        if (value && *value) {
            std::string name(value);
            // LANGUAGE is a list ("fr:de"); its first entry counts.
            return languagesFor(name.substr(0, name.find(':')));
        }
    }
    return languagesFor("");
}

LocalisedTextTables LocalisedTextTables::load(const boost::filesystem::path& resourceFolder,
                                              const std::vector<std::string>& languages)
{
    LocalisedTextTables result;
    for (const std::string& language : languages) {
        const boost::filesystem::path file = resourceFolder / "Strings" / (language + ".json");
        boost::filesystem::ifstream in(file, std::ios::binary);
        if (!in) {
            continue;
        }
        const nlohmann::json document = nlohmann::json::parse(in, nullptr, false);
        if (!document.is_object()) {
            ZYR_WARN(kLocalisedTextsChannel, "Strings table {0} is not a JSON object; ignored", file.string());
            continue;
        }
        std::map<std::string, std::string> table;
        for (const auto& [key, text] : document.items()) {
            if (text.is_string()) {
                table.emplace(key, text.get<std::string>());
            }
        }
        result.tables_.push_back(std::move(table));
    }
    return result;
}

std::string LocalisedTextTables::lookup(const std::string& key) const
{
    for (const auto& table : tables_) {
        if (const auto found = table.find(key); found != table.end()) {
            return found->second;
        }
    }
    return key;
}
