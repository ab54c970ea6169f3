#include "Keldar/Data/LocalDataFolders.h"

#include "Keldar/Application.h"
#include "Keldar/ClientConfig.h"
#include "Keldar/Security/KeyList.h"
#include "Keldar/Server/Server.h"
#include "OSX/VelmorDocsOSX/PlatformOSX/Data/DataPaths.h"
#include "Ostrum/Debug/Channel.h"
#include "Ostrum/FileSystem.h"

namespace LocalDataFolders {

boost::filesystem::path makeFolder(const boost::filesystem::path& folder)
{
    Zyr::filesystem::create_private_directories(folder);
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
