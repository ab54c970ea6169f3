#pragma once
// NavigatePathSaver: remembers the browser's navigation path (node
// identities) in one data store's saved UI state ("navigate_path_saver")
// and hands it back as a navigation request. A saved path is handed back
// only once verified: when no newer path replaced it within 5 seconds of
// being saved. When a local document on the path is uploaded, the saved
// path takes its new server identity, and stays verified if it was.
//
// Deliveries of the bus and the delayed verification run on the UI thread;
// a delivery holds the saver weakly, a pending verification holds it
// strongly until it has run. restore() may be called from any thread and
// raises its event for the worker pool. A gone data store makes every
// operation a no-op (restore then raises NoSavedPath).

#include "Keldar/Data/NodeID.h"
#include "Keldar/Server/ServerRef.h"
#include "Ostrum/HasEventHandlers.h"

#include <boost/enable_shared_from_this.hpp>
#include <boost/shared_ptr.hpp>

#include <atomic>
#include <cstdint>
#include <string>

class DataStore;
class JsonWrapper;
class Scheduler;
namespace AppEvents {
class NavigatePath;
class SaveNavigatePath;
class UploadSucceeded;
} // namespace AppEvents

class NavigatePathSaver : public HasEventHandlers,
                          public boost::enable_shared_from_this<NavigatePathSaver>,
                          public HasDataStoreRef {
public:
    static inline const std::string STATE_NAME = "navigate_path_saver";
    static inline const std::string PATH_KEY = "navigate_path";
    static inline const std::string VERIFIED_KEY = "verified_safe";

    // Holds the data store weakly; subscribes nothing yet. The scheduler
    // times the verification delay (the process-wide one by default).
    static boost::shared_ptr<NavigatePathSaver> make(const boost::shared_ptr<DataStore>& dataStore);
    static boost::shared_ptr<NavigatePathSaver> make(const boost::shared_ptr<DataStore>& dataStore,
                                                     Scheduler& scheduler);
    ~NavigatePathSaver() override;

    void startListening();
    void stopListening();
    // Raises the verified saved path as AppEvents::NavigatePath, else
    // AppEvents::NoSavedPath.
    void restore();
    void restoreAndStartListening();

    void onSaveNavigatePath(const AppEvents::SaveNavigatePath& event);
    void onUploadSucceeded(const AppEvents::UploadSucceeded& event);
    // Stores the path (persisting identities only) as a new, unverified
    // state, then verifies it now or after the delay.
    void save(const AppEvents::SaveNavigatePath& event, bool verifyNow);
    void verifySafe();
    void verifySafeAfterDelay();

    // The saved path as a navigation request (mode 1, page 0); null when
    // there is none, or it is unverified and verification is not ignored.
    boost::shared_ptr<AppEvents::NavigatePath> loadSavedNavigatePathEvent(bool ignoreVerification,
                                                                         bool* wasVerified = nullptr);
    // The saved identities whose nodes still exist, in order; null for a
    // null object.
    static boost::shared_ptr<NodeIDList> parseSavedPath(const boost::shared_ptr<JsonWrapper>& saved);

private:
    NavigatePathSaver(const boost::shared_ptr<DataStore>& dataStore, Scheduler& scheduler);

    Scheduler& scheduler_;
    std::atomic<std::int32_t> generation_{0};
};

using NavigatePathSaverPtr = boost::shared_ptr<NavigatePathSaver>;
