#include "Halvik/Platform/Filesystem/Filesystem.h"

#include "Halvik/Platform/Filesystem/FilePath.h"
#include "Halvik/Platform/Platform.h"

#include "Halvik/Util/UUIDExtensions.h"

#include <boost/uuid/random_generator.hpp>

namespace Halvik {

std::string Filesystem::readStringFromFile(const std::string& path)
{
    return readFromFile(path)->toString();
}

void Filesystem::writeStringToFile(const std::string& path, const std::string& text, WriteMode mode)
{
    writeToFile(path, *Platform::Factory().bytesFactory()->fromUTF8String(text), mode);
}

FilePathPtr Filesystem::getTempFilePath()
{
    return getTempDir()->append(UUIDExtensions::toString(boost::uuids::random_generator()()));
}

} // namespace Halvik
