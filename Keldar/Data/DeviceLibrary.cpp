#include "Keldar/Data/DeviceLibrary.h"

namespace {

std::int64_t deviceLibraryInteger(const JsonObject& object, const char* key)
{
    const auto found = object.find(key);
    if (found == object.end() || !found->second.is_number_integer()) {
        return 0;
    }
    return found->second.get<std::int64_t>();
}

} // namespace

DeviceLibrary::DeviceLibrary(const JsonObject& object)
    : size_(deviceLibraryInteger(object, "size"))
    , iden_(deviceLibraryInteger(object, "id"))
{
}

DeviceLibrary::~DeviceLibrary() = default;
