#include "Halvik/Platform/Filesystem/Filesystem.h"

#include "Halvik/Platform/Filesystem/FilePath.h"
#include "Halvik/Platform/Platform.h"

#include <boost/uuid/random_generator.hpp>
#include <boost/uuid/uuid_io.hpp>

#include <algorithm>
#include <cctype>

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
    std::string id = boost::uuids::to_string(boost::uuids::random_generator()());
    std::transform(id.begin(), id.end(), id.begin(), [](unsigned char c) { return char(std::toupper(c)); });
    return getTempDir()->append(id);
}

} // namespace Halvik
