/*
 * Finds form instance and library items from ids, and announces through the application's event
 * bus which of them should be shown. A lookup runs in two steps: a library identity, made from a
 * number or found by uuid among the data store's synced libraries, becomes a library item, and the
 * instance item is then created with that library as its parent. The helpers pass null along, so a
 * failed step ends as a null result. Making a new form is the asynchronous path: the library's
 * promise delivers the draft, and the event goes out from the main queue.
 */
#include "Pontrel/ModelExtensions/Forms/FormInstanceManager.h"

#include "Pontrel/ModelExtensions/Forms/FormInstance.h"
#include "Pontrel/ModelExtensions/Forms/FormLibrary.h"
#include "Pontrel/ModelExtensions/Forms/NavigateToFormInstanceEvent.h"
#include "Pontrel/ModelExtensions/Forms/NavigateToFormLibraryEvent.h"
#include "Pontrel/application/ApplicationServices.h"
#include "Pontrel/application/BridgeEventBus.h"
#include "Pontrel/generated/Wrappers/Config.h"
#include "Pontrel/generated/Wrappers/Datastore.h"
#include "Pontrel/generated/Wrappers/Nodes.h"
#include "Pontrel/generated/Wrappers/Sync.h"

#include "Halvik/Async/WorkQueues.h"
#include "Halvik/Util/BaseError.h"
#include "Halvik/Util/Log.h"

namespace Pontrel {

namespace {

// An item of another class counts as missing.
std::shared_ptr<FormLibrary> libraryItemFor(const std::shared_ptr<NodeID>& libraryIdentity)
{
    // Accepts a null identity, so callers can hand over the result of a failed lookup unchecked.
    return libraryIdentity ? std::dynamic_pointer_cast<FormLibrary>(NodeItem::create(libraryIdentity, nullptr)) : nullptr;
}

std::shared_ptr<FormInstance> instanceItemUnder(std::int64_t channelNodeId, const std::shared_ptr<FormLibrary>& library)
{
    const auto identity = NodeID::makeFormInstanceNodeID(channelNodeId);
    // The library becomes the parent of the instance, so without one the answer is null and not an
    // item with no parent.
    if (!identity || !library) {
        return nullptr;
    }
    return std::dynamic_pointer_cast<FormInstance>(NodeItem::create(identity, library));
}

std::shared_ptr<NodeID> libraryIdentityWithUuid(ApplicationServices& app, const std::string& libraryUuid)
{
    const auto store = app.getDataStore();
    // Without a data store, or without its list of synced libraries, the uuid counts as not found.
    const auto libraries = store ? store->getSyncLibraries() : nullptr;
    return libraries ? libraries->findByUuid(libraryUuid) : nullptr;
}

} // namespace

std::shared_ptr<FormInstance> FormInstanceManager::makeFormInstance(std::int64_t channelNodeId, std::int64_t libraryId)
{
    // Tested before any library item is created, so a channel node id that gives no identity costs
    // no library lookup. instanceItemUnder makes the identity again for its own use.
    if (!NodeID::makeFormInstanceNodeID(channelNodeId)) {
        return nullptr;
    }
    return instanceItemUnder(channelNodeId, libraryItemFor(NodeID::makeFormLibraryNodeID(libraryId)));
}

std::shared_ptr<FormInstance> FormInstanceManager::makeFormInstance(std::int64_t channelNodeId,
                                                                    const std::string& libraryUuid)
{
    const auto identity = libraryIdentityWithUuid(app, libraryUuid);
    // Only the number of the found identity is carried on; the numeric overload builds a library
    // identity from it anew.
    return identity ? makeFormInstance(channelNodeId, identity->getValue()) : nullptr;
}

std::shared_ptr<FormInstance> FormInstanceManager::getFormInstance(std::int64_t channelNodeId,
                                                                   const std::string& libraryUuid)
{
    // Both tests come before the uuid search, which is skipped when its result could not be used.
    if (!app.getDataStore() || !NodeID::makeFormInstanceNodeID(channelNodeId)) {
        return nullptr;
    }
    return instanceItemUnder(channelNodeId, libraryItemFor(libraryIdentityWithUuid(app, libraryUuid)));
}

void FormInstanceManager::navigateToFormInstance(const std::shared_ptr<FormInstance>& formInstance,
                                                 bool ensureLibraryOpened)
{
    app.eventBus->navigateToFormInstance->dispatch(
        std::make_shared<NavigateToFormInstanceEvent>(formInstance, ensureLibraryOpened));
}

void FormInstanceManager::navigateToFormLibrary(std::int64_t libraryId)
{
    // An id that yields no library item dispatches nothing, so subscribers get no event with a
    // null library from this overload.
    if (const auto library = libraryItemFor(NodeID::makeFormLibraryNodeID(libraryId))) {
        navigateToFormLibrary(library);
    }
}

void FormInstanceManager::navigateToFormLibrary(const std::shared_ptr<FormLibrary>& formLibrary)
{
    app.eventBus->navigateToFormLibrary->dispatch(std::make_shared<NavigateToFormLibraryEvent>(formLibrary));
}

void FormInstanceManager::makeNewFormInstanceAndNavigateToIt(std::int64_t libraryId)
{
    const auto library = libraryItemFor(NodeID::makeFormLibraryNodeID(libraryId));
    if (!library) {
        return;
    }
    // The callback holds its own copy of the bus pointer and does not capture this, so it does not
    // depend on the manager still existing when the draft arrives.
    const auto bus = app.eventBus;
    library->makeNewDraftOrFindExisting(false)
        ->then(Halvik::WorkQueues::Main(),
               [bus](const std::shared_ptr<FormInstance>& instance) {
                   // Passes true for ensureLibraryOpened, where navigateToFormInstance defaults to
                   // false.
                   bus->navigateToFormInstance->dispatch(std::make_shared<NavigateToFormInstanceEvent>(instance, true));
               })
        ->failed([](const Halvik::ErrorValue& error) {
            // A failure ends in the log, with a fixed text when the error carries no message of
            // its own.
            Halvik::Log::warning("Unable to open New form: "
                                 + Halvik::errorMessage(error).value_or("An unknown error occurred"));
        });
}

bool FormsPreferencesManager::isDebugMode()
{
    // Missing preferences read as debug mode off.
    const auto preferences = ApplicationServices::instance()->getUserPreferences();
    return preferences ? preferences->isInDebugMode() : false;
}

} // namespace Pontrel
