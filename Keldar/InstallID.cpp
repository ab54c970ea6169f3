#include "Keldar/InstallID.h"

#include "Keldar/Data/LocalStorage.h"
#include "OSX/VelmorDocsOSX/PlatformOSX/Data/DataPaths.h"
#include "OSX/VelmorDocsOSX/PlatformOSX/Identity/InstallID_detail.h"
#include "Ostrum/Debug/Channel.h"
#include "Ostrum/Debug/Debug.h"
#include "Ostrum/FileSystem.h"
#include "Ostrum/Serialization.h"
#include "Ostrum/UUID.h"

#include <boost/archive/text_iarchive.hpp>
#include <boost/archive/text_oarchive.hpp>
#include <boost/filesystem/operations.hpp>

#include <cryptopp/filters.h>
#include <cryptopp/hex.h>
#include <cryptopp/sha.h>

namespace {

boost::filesystem::path getInstallIDPath()
{
    return DataPaths::getConfigPath() / INSTALLID_FILENAME;
}

boost::filesystem::path getOldInstallIDPath()
{
    return DataPaths::getConfigPath() / "InstallID.txt";
}

void load(const boost::filesystem::path& path, Zyr::Crypto::KeyType keyType, std::string& devicePart,
          std::string& installPart)
{
    const InputStreamPtr stream = LocalStorage().openRead(path, keyType);
    boost::archive::text_iarchive archive(stream->get());
    archive >> devicePart >> installPart;
}

} // namespace

InstallID& InstallID::sharedInstance()
{
    static InstallID instance;
    return instance;
}

std::string InstallID::fingerprint(const std::string& text)
{
    std::string digest;
    CryptoPP::SHA256 sha;
    CryptoPP::StringSource source(
        text, true, new CryptoPP::HashFilter(sha, new CryptoPP::HexEncoder(new CryptoPP::StringSink(digest), false)));
    return digest.substr(0, 8);
}

std::string InstallID::getDevicePart() const
{
    checkReadOrGenerate();
    return devicePart;
}

std::string InstallID::getInstallPart() const
{
    checkReadOrGenerate();
    return installPart;
}

InstallID::operator std::string() const
{
    checkReadOrGenerate();
    return devicePart + ":" + installPart;
}

void InstallID::checkReadOrGenerate() const
{
    if (devicePart.empty() || installPart.empty()) {
        readOrGenerate();
    }
}

void InstallID::readOrGenerate() const
{
    migrateIfNecessary();
    const boost::filesystem::path path = getInstallIDPath();
    bool present = false;
    try {
        present = boost::filesystem::exists(path);
        if (present) {
            std::string device;
            std::string install;
            load(path, Zyr::Crypto::DeviceConfig, device, install);
            devicePart = device;
            installPart = install;
            ZYR_DEBUG("InstallID", "Read ID {0} from file", fingerprint(devicePart + ":" + installPart));
            if (!devicePart.empty()) {
                InstallID_detail::storeDeviceIdentifier(devicePart);
                return;
            }
            ZYR_ERROR("InstallID", "Read an install id {0}, but the device part was emtpy.", fingerprint(installPart));
            return;
        }
    } catch (...) {
        // Keeping the file would give a different identity, and different
        // keys, at every start: move it aside and save a new one.
        ZYR_LOG_EXCEPTION("InstallID", "Could not read the install identity file");
        boost::filesystem::path aside = path;
        aside += ".bad";
        try {
            Zyr::filesystem::rename(path, aside);
            ZYR_ERROR("InstallID", "Moved the unreadable install identity file aside to {0}", aside.string());
        } catch (...) {
            ZYR_LOG_EXCEPTION("InstallID", "Could not move the unreadable install identity file aside");
        }
    }
    devicePart = InstallID_detail::getDeviceIdentifier();
    installPart = UUID::makeRandom().toString();
    ZYR_DEBUG("InstallID", "Generated a new InstallID: {0}", fingerprint(devicePart + ":" + installPart));
    save();
}

void InstallID::migrateIfNecessary() const
{
    const boost::filesystem::path oldPath = getOldInstallIDPath();
    try {
        if (boost::filesystem::exists(getInstallIDPath()) || !boost::filesystem::exists(oldPath)) {
            return;
        }
        load(oldPath, Zyr::Crypto::Unencrypted, devicePart, installPart);
        save();
        Zyr::filesystem::remove(oldPath);
    } catch (...) {
        ZYR_LOG_EXCEPTION("InstallID", "Failed to migrate InstallID file");
    }
}

void InstallID::save() const
{
    if (!devicePart.empty()) {
        InstallID_detail::storeDeviceIdentifier(devicePart);
    }
    const boost::filesystem::path path = getInstallIDPath();
    boost::filesystem::create_directories(path.parent_path());
    const std::string device = devicePart;
    const std::string install = installPart;
    // Written beside the target and renamed over it: a reader never sees a
    // partial file, and a replaced identity never leaves the file missing.
    boost::filesystem::path temporary = path;
    temporary += "." + UUID::makeRandom().toString() + ".tmp";
    LocalStorage().openWriteArchive(temporary, Zyr::Crypto::DeviceConfig, path, LocalStorage::CreateNew,
                                    [&](boost::archive::text_oarchive& archive) { archive << device << install; });
}

void InstallID::refresh()
{
    checkReadOrGenerate();
    installPart = UUID::makeRandom().toString();
    save();
}
