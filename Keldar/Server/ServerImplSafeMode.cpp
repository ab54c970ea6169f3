// Safe mode: the session stays offline while it is on. It persists as an
// empty marker file and is taken up again by a new session only when the
// sync controller's marker shows that the last run ended during a sync.

#include "Keldar/Application.h"
#include "Keldar/Data/SyncController.h"
#include "Keldar/Server/ServerImpl.h"
#include "Keldar/Server/ServerStatus.h"
#include "OSX/VelmorDocsOSX/PlatformOSX/Data/DataPaths.h"
#include "Ostrum/Debug/Channel.h"

#include <boost/filesystem/operations.hpp>
#include <boost/make_shared.hpp>

#include <fcntl.h>
#include <unistd.h>

namespace {

const char* const kServerSafeModeChannel = "Server";

boost::filesystem::path safeModeConfigFile(const char* name)
{
    return DataPaths::getConfigPath() / name;
}

bool safeModeFileExists(const boost::filesystem::path& path)
{
    boost::system::error_code error;
    return boost::filesystem::exists(path, error);
}

} // namespace

void ServerImpl::checkSafeMode()
{
    Zyr::ThreadSafe<bool>::Lock flag(safeMode_);
    *flag = safeModeFileExists(safeModeConfigFile(SAFE_MODE_FLAG)) && safeModeFileExists(safeModeConfigFile(SyncController::WAS_SYNCING_FLAG));
}

bool ServerImpl::isInSafeMode() const
{
    Zyr::ThreadSafe<bool>::Lock flag(safeMode_);
    return *flag;
}

void ServerImpl::setSafeMode(bool enable)
{
    Zyr::ThreadSafe<bool>::Lock flag(safeMode_);
    *flag = enable;
    const boost::filesystem::path marker = safeModeConfigFile(SAFE_MODE_FLAG);
    if (enable) {
        ZYR_WARN(kServerSafeModeChannel, "Activating Safe Mode.");
        // Empty, truncating whatever an earlier one held; a failure leaves
        // safe mode on for this run only.
        const int fd = ::open(marker.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        if (fd >= 0) {
            ::close(fd);
        }
        getApp()->raiseEvent(boost::make_shared<ServerStatus::WentOffline>(), DispatchType::WorkerThread);
    } else {
        ZYR_WARN(kServerSafeModeChannel, "Deactivating Safe Mode.");
        boost::system::error_code ignored;
        boost::filesystem::remove(marker, ignored);
        getApp()->raiseEvent(boost::make_shared<ServerStatus::CameOnline>(getHandle()), DispatchType::WorkerThread);
    }
}
