#pragma once
// KeySettings: the two secrets that the build does not compile in, the key
// of key type 0 and the seed of the key of type 6. They are read once per
// process from the program's settings file "KeySettings.json" among its
// resources (DataPaths::getBundlePath), or from the file named by
// the environment variable VELMOR_KEY_SETTINGS when that is set (tests and
// deployments that keep the file elsewhere). The file is a JSON object whose
// members "defaultKey" and "deviceConfigSeed" hold 32 bytes each in Base64.
// Every installation that shares files must use the same values.
//
// The values are the deployment's shared defaults, not a user's secret: the
// file is installed readable by all (0644). It is refused, with an ERROR on
// the channel "KeySettings", when group or others may write it or when it
// belongs to neither root nor the user running the program.
//
// sharedInstance may be called from any thread; the first call reads the
// file, and a failed read is tried again on the next call.

#include "Keldar/Security/AesKey.h"
#include "Ostrum/ExceptionBase.h"

#include <boost/filesystem/path.hpp>

class KeySettings {
public:
    // The file is missing, unreadable or lacks a valid value. The message
    // names the file and the member, never a value.
    class SettingsUnavailable : public Zyr::ExceptionBase {
    public:
        using Zyr::ExceptionBase::ExceptionBase;
    };

    static constexpr const char* FILE_NAME = "KeySettings.json";
    static constexpr const char* PATH_VARIABLE = "VELMOR_KEY_SETTINGS";

    static const KeySettings& sharedInstance();
    // The file that sharedInstance reads.
    static boost::filesystem::path settingsPath();
    // Reads one settings file; throws SettingsUnavailable, also when the
    // file's owner or mode is refused.
    static KeySettings readFrom(const boost::filesystem::path& path);

    Zyr::Crypto::AesKey getDefaultKey() const { return defaultKey_.clone(); }
    Zyr::Crypto::AesKey getDeviceConfigSeed() const { return deviceConfigSeed_.clone(); }

private:
    KeySettings(Zyr::Crypto::AesKey defaultKey, Zyr::Crypto::AesKey deviceConfigSeed);

    Zyr::Crypto::AesKey defaultKey_;
    Zyr::Crypto::AesKey deviceConfigSeed_;
};
