/*
 * Turns one library row into and out of JSON. Both JSON constructors end in the JsonObject one,
 * which reads each key through a lenient helper, so a missing or mistyped key yields a default
 * instead of an error. A row built from a browse library takes its values directly, and
 * getJsonWrapper() writes back a subset for the save.
 */
#include "Keldar/Data/DeviceLibrary.h"

#include "Keldar/Data/Library.h"
#include "Ostrum/StringUtil.h"

namespace {

// The key's value when it has the type, silently the default otherwise:
// the server leaves keys out as a matter of course.
template <class T>
T deviceLibraryValue(const JsonObject& object, const char* key, T fallback)
{
    const auto found = object.find(key);
    if (found == object.end()) {
        return fallback;
    }
    if constexpr (std::is_same_v<T, bool>) {
        return found->second.is_boolean() ? found->second.get<bool>() : fallback;
    } else if constexpr (std::is_same_v<T, std::string>) {
        return found->second.is_string() ? found->second.get<std::string>() : fallback;
    } else {
        // Accepts integer JSON numbers only: a size of 2048 is taken, while 2048.0 or "2048" gives
        // the fallback 0.
        return found->second.is_number_integer() ? found->second.get<std::int64_t>() : fallback;
    }
}

} // namespace

DeviceLibrary::DeviceLibrary(const JsonWrapper& object) : DeviceLibrary(object.getRawObjectCopy()) {}

DeviceLibrary::DeviceLibrary(const JsonObject& object)
    : name_(deviceLibraryValue<std::string>(object, "name", {}))
    , description_(deviceLibraryValue<std::string>(object, "description", {}))
    , size_(deviceLibraryValue<std::int64_t>(object, "size", 0))
    , iden_(deviceLibraryValue<std::int64_t>(object, "id", 0))
    , onDevice_(deviceLibraryValue<bool>(object, "onDevice", false))
    , forcedSync_(deviceLibraryValue<bool>(object, "forcedSync", false))
    , sharedBy_(deviceLibraryValue<bool>(object, "sharedBy", false))
    , sharedWith_(deviceLibraryValue<bool>(object, "sharedWith", false))
    , sizeKnown_(deviceLibraryValue<bool>(object, "sizeKnown", true))
{
    setInitialStateToCurrentState();
}

// onDeviceInitialState_ copies onDevice_, which works because onDevice_ is declared first in the
// class; members initialise in declaration order, not in the order written here.
DeviceLibrary::DeviceLibrary(Library& library)
    : name_(library.getName())
    , description_(library.getDescription())
    , size_(library.getRawSize())
    , iden_(library.getId())
    , onDevice_(library.isOnThisDevice())
    , onDeviceInitialState_(onDevice_)
    , forcedSync_(library.isForcedSync())
    , sharedBy_(library.isSharedByThisUser())
    , sharedWith_(library.isSharedWithThisUser())
    , sizeKnown_(true)
    , editable_(library.isThisUserCanEdit())
{
}

DeviceLibrary::~DeviceLibrary() = default;

JsonWrapperPtr DeviceLibrary::getJsonWrapper() const
{
    const JsonWrapperPtr json = JsonWrapper::make();
    json->setString("name", name_);
    // The id leaves as decimal text, 42 as "42", although the JsonObject constructor reads only a
    // number. Feeding this object back would therefore give a row with id 0.
    json->setString("id", StringUtil::toString(static_cast<long long>(iden_)));
    json->setBool("onDevice", onDevice_);
    json->setBool("forcedSync", forcedSync_);
    json->setBool("sharedBy", sharedBy_);
    json->setBool("sharedWith", sharedWith_);
    return json;
}
