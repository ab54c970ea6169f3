#include "Pontrel/helpers/FilePathPC.h"

#include "Pontrel/application/ApplicationServices.h"
#include "Pontrel/helpers/Strings.h"

#include "Halvik/Platform/PlatformServices.h"

namespace Pontrel {

namespace {

const Halvik::FilesystemPtr& bridgeFilesystem()
{
    return ApplicationServices::instance()->platformServices->filesystem();
}

} // namespace

FilePathPC::FilePathPC(const char* cstr) : Halvik::FilePath(fromCStrAndFree(cstr), bridgeFilesystem()) {}

Halvik::FilePathPtr filePath(const std::string& path)
{
    return std::make_shared<Halvik::FilePath>(path, bridgeFilesystem());
}

} // namespace Pontrel
