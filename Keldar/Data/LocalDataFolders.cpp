#include "Keldar/Data/LocalDataFolders.h"

#include "Keldar/Application.h"
#include "Keldar/ClientConfig.h"
#include "Keldar/Security/KeyList.h"
#include "Keldar/Server/Server.h"
#include "Halvik/iOS/PlatformIOS/UserFolders.h"
#include "OSX/VelmorDocsOSX/PlatformOSX/Data/DataPaths.h"
#include "Ostrum/Debug/Channel.h"

#include <boost/filesystem/operations.hpp>
#include <boost/system/error_code.hpp>

namespace LocalDataFolders {

boost::filesystem::path makeFolder(const boost::filesystem::path& folder)
{
    if (const int error = Halvik::UserFolders::makeDirectories(folder.string())) {
        throw boost::filesystem::filesystem_error("Could not create folder", folder,
                                                  boost::system::error_code(error, boost::system::system_category()));
    }
    return folder;
}

bool shouldEncryptLocalData()
{
    Application* app = getApp();
    if (!app->getClientConfig()->getCurrentServerConfig()) {
        return false;
    }
    const ServerPtr server = app->getServer();
    if (!server) {
        return false;
    }
    const SecurityPolicyConstPtr policy = server->getSecurityPolicy();
    if (!policy->isServerPolicy()) {
        ZYR_WARN("LocalDataStore", "Security policy is not a server policy; assuming no encryption");
        return false;
    }
    return policy->getAllowDeviceEncryption();
}

boost::filesystem::path getPlaintextDataFolder()
{
    return makeFolder(DataPaths::getDocumentPath() / "Imported" / "Data");
}

boost::filesystem::path getEncryptedDataFolder()
{
    return makeFolder(DataPaths::getDocumentPath() / "Imported" / "EncryptedData");
}

boost::filesystem::path getPolicyDataFolder()
{
    return shouldEncryptLocalData() ? getEncryptedDataFolder() : getPlaintextDataFolder();
}

bool isEncryptedDataPath(const boost::filesystem::path& path)
{
    return path.parent_path() == getEncryptedDataFolder();
}

bool isPlaintextDataPath(const boost::filesystem::path& path)
{
    return path.parent_path() == getPlaintextDataFolder();
}

Zyr::Crypto::AesKey getBinaryDataKey()
{
    return getApp()->getKeyList()->getKey(Zyr::Crypto::KeyType::BinaryData);
}

} // namespace LocalDataFolders
