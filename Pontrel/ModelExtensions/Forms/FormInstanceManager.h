#pragma once
// FormInstanceManager: turns the numbers that arrive from outside the form
// screens (an instance's channel node id with its library's id or uuid) into
// form items, and asks the user interface to show an instance or a library
// through the bridge's forms navigation events. Nothing here throws: a
// missing piece gives none or does nothing. Stateless; the lookups read the
// data store on the caller's thread.
//
// FormsPreferencesManager: whether the device's preferences are in debug
// mode.

#include "Pontrel/application/HoldsApplicationServices.h"

#include <cstdint>
#include <memory>
#include <string>

namespace Pontrel {

class FormInstance;
class FormLibrary;

class FormInstanceManager : public HoldsApplicationServices {
public:
    using HoldsApplicationServices::HoldsApplicationServices;
    virtual ~FormInstanceManager() = default;

    virtual std::shared_ptr<FormInstance> makeFormInstance(std::int64_t channelNodeId, std::int64_t libraryId);
    virtual std::shared_ptr<FormInstance> makeFormInstance(std::int64_t channelNodeId, const std::string& libraryUuid);
    // As the uuid form above, but the library item is made from the found
    // identity itself.
    virtual std::shared_ptr<FormInstance> getFormInstance(std::int64_t channelNodeId, const std::string& libraryUuid);
    virtual void navigateToFormInstance(const std::shared_ptr<FormInstance>& formInstance, bool ensureLibraryOpened = false);
    virtual void navigateToFormLibrary(std::int64_t libraryId);
    virtual void navigateToFormLibrary(const std::shared_ptr<FormLibrary>& formLibrary);
    // The library's new draft (an existing one reused), shown once ready.
    virtual void makeNewFormInstanceAndNavigateToIt(std::int64_t libraryId);
};

class FormsPreferencesManager {
public:
    FormsPreferencesManager() = delete;
    static bool isDebugMode();
};

} // namespace Pontrel
