#include "Keldar/Security/KeySettings.h"

#include "Keldar/Security/Crypto.h"
#include "OSX/VelmorDocsOSX/PlatformOSX/Data/DataPaths.h"

#include "Ostrum/Debug/Channel.h"

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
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

[[noreturn]] void refuse(const std::string& message)
{
    ZYR_ERROR("KeySettings", "{0}", message);
    BOOST_THROW_EXCEPTION(KeySettings::SettingsUnavailable(message));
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
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        BOOST_THROW_EXCEPTION(SettingsUnavailable("Cannot read the key settings " + path.string()));
    }
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } const closer{fd};
    // The values are the deployment's shared defaults, readable by all; what
    // must not happen is that someone else can change them.
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        BOOST_THROW_EXCEPTION(SettingsUnavailable("Cannot read the key settings " + path.string()));
    }
    if ((st.st_mode & (S_IWGRP | S_IWOTH)) != 0) {
        refuse(fmt::format("The key settings {0} may be changed by other users (mode {1:o}); they are not read",
                           path.string(), st.st_mode & 07777));
    }
    if (st.st_uid != 0 && st.st_uid != ::geteuid()) {
        refuse(fmt::format("The key settings {0} belong to user {1}, neither root nor this user; they are not read",
                           path.string(), st.st_uid));
    }
    std::string text;
    char buffer[4096];
    for (;;) {
        const ssize_t count = ::read(fd, buffer, sizeof buffer);
        if (count < 0 && errno == EINTR) {
            continue;
        }
        if (count < 0) {
            Zyr::Crypto::wipe(text.data(), text.size());
            BOOST_THROW_EXCEPTION(SettingsUnavailable("Cannot read the key settings " + path.string()));
        }
        if (count == 0) {
            break;
        }
        text.append(buffer, static_cast<std::size_t>(count));
    }
    Zyr::Crypto::wipe(buffer, sizeof buffer);
    nlohmann::json settings = nlohmann::json::parse(text, nullptr, false);
    Zyr::Crypto::wipe(text.data(), text.size());
    if (!settings.is_object()) {
        BOOST_THROW_EXCEPTION(SettingsUnavailable("The key settings " + path.string() + " are not a JSON object"));
    }
    KeySettings result(readKey(settings, "defaultKey", path), readKey(settings, "deviceConfigSeed", path));
    for (auto& member : settings.items()) {
        if (member.value().is_string()) {
            std::string& value = member.value().get_ref<std::string&>();
            Zyr::Crypto::wipe(value.data(), value.size());
        }
    }
    return result;
}
