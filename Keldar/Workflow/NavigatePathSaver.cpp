/*
 * Writes the navigation path into the saved UI state, marks it verified once it has stood for a
 * while, and reads it back as a navigation event. Saving always replaces the whole state object,
 * which drops the verified mark; verifySafe then adds it to whatever state is stored at that
 * moment. The upload handler reuses the same load and save steps to swap one identity in the path.
 * The generation counter ties each delayed verification to the save that started it.
 */
#include "Keldar/Workflow/NavigatePathSaver.h"

#include "Keldar/Application.h"
#include "Keldar/Data/DataStore.h"
#include "Keldar/Data/SavedUIState.h"
#include "Keldar/Data/UploadQueueItem.h"
#include "Keldar/Generated/ServerModel/EntityHandle.h"
#include "Keldar/JSON/JsonWrapper.h"
#include "Keldar/Workflow/AppEvents.h"
#include "Ostrum/EventBus.h"
#include "Ostrum/Task/Scheduler.h"
#include "Ostrum/Task/WorkQueue.h"

#include <boost/make_shared.hpp>

#include <chrono>
#include <typeinfo>
#include <vector>

namespace {

// 5,000,000,000 nanoseconds, the 5 seconds a path must stand before it is verified.
constexpr std::chrono::nanoseconds kNavigatePathVerifyDelay{5000000000};
constexpr std::int32_t kNavigatePathRestoreMode = 1;

// Hands each delivery of the event class to the UI thread, for as long as
// the saver lives.
template <class EventT>
EventHandler navigatePathDelivery(const boost::weak_ptr<NavigatePathSaver>& weakSaver,
                                  void (NavigatePathSaver::*handler)(const EventT&))
{
    // The handler holds the saver weakly so that a subscription doesn't keep it alive. The lock is
    // taken inside the UI task, which keeps the saver alive for the length of the call.
    return [weakSaver, handler](const EventPtr& event) {
        WorkQueue::sharedInstance().performOnUIThreadOrNow([weakSaver, handler, event] {
            const boost::shared_ptr<NavigatePathSaver> saver = weakSaver.lock();
            const boost::shared_ptr<const EventT> typed = boost::dynamic_pointer_cast<const EventT>(event);
            if (saver && typed) {
                ((*saver).*handler)(*typed);
            }
        });
    };
}

} // namespace

NavigatePathSaver::NavigatePathSaver(const boost::shared_ptr<DataStore>& dataStore, Scheduler& scheduler)
    : HasDataStoreRef(dataStore), scheduler_(scheduler)
{
}

NavigatePathSaver::~NavigatePathSaver()
{
    unsubscribeAll();
}

boost::shared_ptr<NavigatePathSaver> NavigatePathSaver::make(const boost::shared_ptr<DataStore>& dataStore)
{
    return make(dataStore, Scheduler::sharedInstance());
}

boost::shared_ptr<NavigatePathSaver> NavigatePathSaver::make(const boost::shared_ptr<DataStore>& dataStore,
                                                             Scheduler& scheduler)
{
    // The constructor is private, which rules out boost::make_shared here. A shared owner is
    // required, because startListening and verifySafeAfterDelay call shared_from_this().
    return boost::shared_ptr<NavigatePathSaver>(new NavigatePathSaver(dataStore, scheduler));
}

void NavigatePathSaver::startListening()
{
    const boost::weak_ptr<NavigatePathSaver> weakSelf = shared_from_this();
    EventBus& bus = EventBus::sharedInstance();
    bus.subscribe(navigatePathDelivery<AppEvents::SaveNavigatePath>(weakSelf, &NavigatePathSaver::onSaveNavigatePath),
                  nextHandlerId(), typeid(AppEvents::SaveNavigatePath));
    bus.subscribe(navigatePathDelivery<AppEvents::UploadSucceeded>(weakSelf, &NavigatePathSaver::onUploadSucceeded),
                  nextHandlerId(), typeid(AppEvents::UploadSucceeded));
}

void NavigatePathSaver::stopListening()
{
    unsubscribeAll();
}

void NavigatePathSaver::restore()
{
    // Verification is not ignored: a path whose delay had not run out when the application stopped
    // is not restored.
    EventPtr event = loadSavedNavigatePathEvent(false);
    if (!event) {
        event = boost::make_shared<AppEvents::NoSavedPath>();
    }
    getApp()->raiseEvent(event, DispatchType::WorkerThread);
}

void NavigatePathSaver::restoreAndStartListening()
{
    // Listening starts first, so that path changes following the restored navigation are already
    // heard.
    startListening();
    restore();
}

void NavigatePathSaver::onSaveNavigatePath(const AppEvents::SaveNavigatePath& event)
{
    save(event, false);
}

void NavigatePathSaver::save(const AppEvents::SaveNavigatePath& event, bool verifyNow)
{
    const boost::shared_ptr<DataStore> dataStore = getDataStore();
    if (!dataStore) {
        return;
    }
    std::vector<JsonWrapperPtr> path;
    for (const NodeIDPtr& id : event.getPath()) {
        // Null and non-persisting identities are left out, so the stored path can be shorter than
        // the one in the event, or even empty.
        if (id && id->shouldPersist()) {
            path.push_back(static_cast<boost::shared_ptr<ServerModel::EntityHandle>>(*id));
        }
    }
    // A fresh object rather than the stored one: it has no verified key, so the new path starts
    // out unverified.
    const JsonWrapperPtr state = JsonWrapper::make();
    state->setArrayOfObjects(PATH_KEY, path);
    dataStore->getSavedUIState()->writeStateObject(STATE_NAME, state);
    if (verifyNow) {
        verifySafe();
    } else {
        verifySafeAfterDelay();
    }
}

void NavigatePathSaver::verifySafeAfterDelay()
{
    // Each delayed save takes a new number. With saves at 0 and 3 seconds numbered 1 and 2, the
    // callback at 5 seconds finds 2 and does nothing, and the one at 8 seconds verifies the second
    // path.
    const std::int32_t generation = ++generation_;
    const boost::shared_ptr<NavigatePathSaver> self = shared_from_this();
    scheduler_.in(kNavigatePathVerifyDelay, [self, generation] {
        // The number is compared on the UI thread, where the bus deliveries also save, so such a
        // save cannot come between the comparison and the marking.
        WorkQueue::sharedInstance().performOnUIThread([self, generation] {
            // A later save started its own delay; this path is not the latest.
            if (self->generation_.load() == generation) {
                self->verifySafe();
            }
        });
    });
}

void NavigatePathSaver::verifySafe()
{
    const boost::shared_ptr<DataStore> dataStore = getDataStore();
    if (!dataStore) {
        return;
    }
    const boost::shared_ptr<SavedUIState> savedState = dataStore->getSavedUIState();
    // Loads the stored state and writes it back with one key added, so the path itself is kept;
    // with nothing stored there is nothing to mark.
    const JsonWrapperPtr state = savedState->loadStateObject(STATE_NAME);
    if (!state) {
        return;
    }
    state->setBool(VERIFIED_KEY, true);
    savedState->writeStateObject(STATE_NAME, state);
}

boost::shared_ptr<AppEvents::NavigatePath> NavigatePathSaver::loadSavedNavigatePathEvent(bool ignoreVerification,
                                                                                         bool* wasVerified)
{
    const boost::shared_ptr<DataStore> dataStore = getDataStore();
    if (!dataStore) {
        return {};
    }
    const JsonWrapperPtr state = dataStore->getSavedUIState()->loadStateObject(STATE_NAME);
    if (!state) {
        return {};
    }
    // The presence of the key counts, not its value; a state stored with the key set to false
    // would also pass as verified.
    const bool verified = state->hasKey(VERIFIED_KEY);
    // Left untouched by the earlier returns, so a caller should initialise its variable, as
    // onUploadSucceeded does.
    if (wasVerified != nullptr) {
        *wasVerified = verified;
    }
    if (!ignoreVerification && !verified) {
        return {};
    }
    const boost::shared_ptr<NodeIDList> path = parseSavedPath(state);
    // Only a null list ends here. A path whose nodes have all gone gives an empty list and still
    // yields an event.
    if (!path) {
        return {};
    }
    const auto event = boost::make_shared<AppEvents::NavigatePath>(*path, 0);
    event->setPathMode(static_cast<AppEvents::NavPathMode>(kNavigatePathRestoreMode));
    return event;
}

boost::shared_ptr<NodeIDList> NavigatePathSaver::parseSavedPath(const boost::shared_ptr<JsonWrapper>& saved)
{
    if (!saved) {
        return {};
    }
    const auto path = boost::make_shared<NodeIDList>();
    for (const JsonWrapperPtr& element : saved->getArrayOfObjects(PATH_KEY)) {
        const NodeIDPtr id = element ? NodeID::construct(*element) : NodeIDPtr();
        // An identity that cannot be read, or whose node no longer exists, is dropped, and the
        // rest of the path closes up around it.
        if (id && id->getNode()) {
            path->push_back(id);
        }
    }
    return path;
}

void NavigatePathSaver::onUploadSucceeded(const AppEvents::UploadSucceeded& event)
{
    const boost::shared_ptr<UploadQueueItem> item = event.getItem();
    const NodeIDPtr local = item ? item->getClientSideNodeID() : NodeIDPtr();
    const NodeIDPtr server = event.getChannelNodeId();
    if (!local) {
        return;
    }
    bool wasVerified = false;
    // Verification is ignored so that a path still waiting for its delay is updated too; whether
    // it was verified is remembered for the save below.
    const boost::shared_ptr<AppEvents::NavigatePath> saved = loadSavedNavigatePathEvent(true, &wasVerified);
    if (!saved) {
        return;
    }
    NodeIDList path;
    bool replaced = false;
    // Replaces each occurrence of the local identity and keeps the order: A, local, B becomes A,
    // server, B.
    for (const NodeIDPtr& id : saved->getPath()) {
        if (id && *id == *local) {
            path.push_back(server);
            replaced = true;
        } else {
            path.push_back(id);
        }
    }
    // A path without the uploaded document is not written again, which leaves its verified mark or
    // its running delay as it was.
    if (replaced) {
        // Saving drops the verified mark. A path that had it gets it back at once; an unverified
        // one starts a new 5 second delay, and its earlier pending check lapses.
        save(AppEvents::SaveNavigatePath(path), wasVerified);
    }
}
