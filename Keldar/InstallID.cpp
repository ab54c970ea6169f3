#include "Keldar/InstallID.h"
#include "Keldar/Data/CheckedTextIArchive.h"

#include "Keldar/Data/LocalStorage.h"
#include "OSX/VelmorDocsOSX/PlatformOSX/Data/DataPaths.h"
#include "OSX/VelmorDocsOSX/PlatformOSX/Identity/InstallID_detail.h"
#include "Ostrum/Debug/Channel.h"
#include "Ostrum/Debug/Debug.h"
#include "Ostrum/FileSystem.h"
#include "Ostrum/Serialization.h"
#include "Ostrum/UUID.h"

#include <boost/archive/archive_exception.hpp>
#include <boost/archive/text_iarchive.hpp>
#include <boost/archive/text_oarchive.hpp>
#include <boost/exception/errinfo_nested_exception.hpp>
#include <boost/exception_ptr.hpp>
#include <boost/filesystem/operations.hpp>

#include <cryptopp/filters.h>
#include <cryptopp/hex.h>
#include <cryptopp/sha.h>

#include <sstream>
#include <stdexcept>

namespace {

boost::filesystem::path getInstallIDPath()
{
    return DataPaths::getConfigPath() / INSTALLID_FILENAME;
}

boost::filesystem::path getOldInstallIDPath()
{
    return DataPaths::getConfigPath() / "InstallID.txt";
}

// A file's plaintext, read to its end; a file that does not open, a key
// that is not available or a read that fails before the end is
// IdentityUnavailable, so that only content, never an error, can replace
// the identity.
std::string readWhole(const boost::filesystem::path& path, Zyr::Crypto::KeyType keyType)
{
    try {
        const InputStreamPtr stream = LocalStorage().openRead(path, keyType);
        std::istream& in = stream->get();
        std::string bytes;
        char buffer[4096];
        while (in.read(buffer, sizeof buffer) || in.gcount() > 0) {
            bytes.append(buffer, static_cast<std::size_t>(in.gcount()));
        }
        if (in.bad() || !in.eof()) {
            throw std::ios_base::failure("a read failed before the end of the file");
        }
        return bytes;
    } catch (...) {
        BOOST_THROW_EXCEPTION(InstallID::IdentityUnavailable("Could not read the install identity file "
                                                             + path.string() + "; it is kept as it is")
                              << boost::errinfo_nested_exception(boost::current_exception()));
    }
}

// Both parts from the archive text; false when it does not parse.
bool parse(const std::string& bytes, std::string& devicePart, std::string& installPart)
{
    try {
        std::istringstream in(bytes);
        CheckedTextIArchive archive(in);
        std::string device;
        std::string install;
        archive >> device >> install;
        // The archive does not check the read of a string's characters: a
        // file cut short inside one leaves only the stream failed.
        if (in.fail()) {
            return false;
        }
        devicePart = device;
        installPart = install;
        return true;
    } catch (const boost::archive::archive_exception&) {
        return false;
    } catch (const std::ios_base::failure&) {
        return false;
    } catch (const std::length_error&) { // a damaged string length
        return false;
    }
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
    const std::lock_guard<std::mutex> lock(mutex_);
    checkReadOrGenerate();
    return devicePart;
}

std::string InstallID::getInstallPart() const
{
    const std::lock_guard<std::mutex> lock(mutex_);
    checkReadOrGenerate();
    return installPart;
}

InstallID::operator std::string() const
{
    const std::lock_guard<std::mutex> lock(mutex_);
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
    if (boost::filesystem::exists(path)) {
        std::string bytes;
        try {
            bytes = readWhole(path, Zyr::Crypto::DeviceConfig);
        } catch (...) {
            ZYR_LOG_EXCEPTION("InstallID", "Could not read the install identity file");
            throw;
        }
        std::string device;
        std::string install;
        if (parse(bytes, device, install)) {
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
        // Read whole and not an identity: it can never give the old one back,
        // and keeping it would give a different identity at every start.
        // Moved aside under a name of its own, so no earlier one is lost.
        boost::filesystem::path aside = path;
        aside += "." + UUID::makeRandom().toString() + ".bad";
        Zyr::filesystem::rename(path, aside);
        ZYR_ERROR("InstallID", "Moved the unreadable install identity file aside to {0}", aside.string());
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
        if (!parse(readWhole(oldPath, Zyr::Crypto::Unencrypted), devicePart, installPart)) {
            throw std::runtime_error("The older install identity file does not parse");
        }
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
    Zyr::filesystem::create_private_directories(path.parent_path());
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
    const std::lock_guard<std::mutex> lock(mutex_);
    checkReadOrGenerate();
    installPart = UUID::makeRandom().toString();
    save();
}
