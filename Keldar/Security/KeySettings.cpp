#include "Keldar/Security/KeySettings.h"

#include "Keldar/Security/Crypto.h"
#include "OSX/VelmorDocsOSX/PlatformOSX/Data/DataPaths.h"

#include <nlohmann/json.hpp>

#include <cstdlib>
#include <fstream>
#include <optional>

namespace {

Zyr::Crypto::AesKey readKey(const nlohmann::json& settings, const char* member, const boost::filesystem::path& path)
{
    const auto it = settings.find(member);
    std::optional<Zyr::Crypto::AesKey> key;
    if (it != settings.end() && it->is_string()) {
        key = Zyr::Crypto::decodeKeyBase64(it->get_ref<const std::string&>());
    }
    if (!key) {
        BOOST_THROW_EXCEPTION(KeySettings::SettingsUnavailable("No valid \"" + std::string(member)
                                                               + "\" in the key settings " + path.string()));
    }
    return std::move(*key);
}

} // namespace

KeySettings::KeySettings(Zyr::Crypto::AesKey defaultKey, Zyr::Crypto::AesKey deviceConfigSeed)
    : defaultKey_(std::move(defaultKey))
    , deviceConfigSeed_(std::move(deviceConfigSeed))
{
}

const KeySettings& KeySettings::sharedInstance()
{
    static const KeySettings settings = readFrom(settingsPath());
    return settings;
}

boost::filesystem::path KeySettings::settingsPath()
{
    if (const char* path = std::getenv(PATH_VARIABLE); path && *path) {
        return path;
    }
    return DataPaths::getBundlePath() / FILE_NAME;
}

KeySettings KeySettings::readFrom(const boost::filesystem::path& path)
{
    std::ifstream file(path.string(), std::ios::in | std::ios::binary);
    if (!file) {
        BOOST_THROW_EXCEPTION(SettingsUnavailable("Cannot read the key settings " + path.string()));
    }
    nlohmann::json settings = nlohmann::json::parse(file, nullptr, false);
    if (!settings.is_object()) {
        BOOST_THROW_EXCEPTION(SettingsUnavailable("The key settings " + path.string() + " are not a JSON object"));
    }
    KeySettings result(readKey(settings, "defaultKey", path), readKey(settings, "deviceConfigSeed", path));
    for (auto& member : settings.items()) {
        if (member.value().is_string()) {
            std::string& text = member.value().get_ref<std::string&>();
            Zyr::Crypto::wipe(text.data(), text.size());
        }
    }
    return result;
}
