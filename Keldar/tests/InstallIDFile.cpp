#include "Keldar/tests/InstallIDFile.h"

#include "Keldar/Data/LocalStorage.h"
#include "Keldar/InstallID.h"
#include "OSX/VelmorDocsOSX/PlatformOSX/Data/DataPaths.h"

#include <boost/archive/text_oarchive.hpp>

namespace VelmorTest {

void writeInstallIDFile(const std::string& devicePart, const std::string& installPart)
{
    const auto path = DataPaths::getConfigPath() / INSTALLID_FILENAME;
    LocalStorage().openWriteArchive(path, Zyr::Crypto::DeviceConfig, path, LocalStorage::Truncate,
                                    [&](boost::archive::text_oarchive& archive) { archive << devicePart << installPart; });
}

} // namespace VelmorTest
