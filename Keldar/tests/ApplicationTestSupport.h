#pragma once
// Shared by the application's tests: a recorder of raised events, and a
// fixture that gives the application an in-memory credential store (as the
// platform's would be), undoes the server maker a test installed and offers
// a few checks of what the application did.

#include "Keldar/Security/tests/InMemoryStoredCredentials.h"
#include "Keldar/Workflow/AppEvents.h"
#include "OSX/VelmorDocsOSX/PlatformOSX/Data/DataPaths.h"
#include "Keldar/Server/tests/TestServerMaker.h"
#include "Keldar/tests/TestApplication.h"
#include "Ostrum/EventBus.h"
#include "Ostrum/HasEventHandlers.h"
#include "Ostrum/Task/WorkQueue.h"
#include "TestSupport/Core/SettledSubscriptions.h"
#include "TestSupport/TestSupport.h"

#include <gtest/gtest.h>

#include <boost/filesystem/operations.hpp>
#include <boost/make_shared.hpp>

#include <atomic>
#include <mutex>
#include <typeinfo>
#include <vector>

namespace VelmorTest {

// Records the events of one class raised on the shared bus.
class EventRecorder {
public:
    explicit EventRecorder(const std::type_info& eventClass)
    {
        EventBus::sharedInstance().subscribe(
            [this](const EventPtr& event) {
                std::lock_guard<std::mutex> lock(mutex_);
                events_.push_back(event);
            },
            handlers_.nextHandlerId(), eventClass);
    }
    ~EventRecorder() { unsubscribeAndSettle(handlers_); }
    EventRecorder(const EventRecorder&) = delete;
    EventRecorder& operator=(const EventRecorder&) = delete;

    std::vector<EventPtr> events() const
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return events_;
    }

private:
    mutable std::mutex mutex_;
    std::vector<EventPtr> events_;
    HasEventHandlers handlers_;
};

class ApplicationTest : public ::testing::Test {
protected:
    ApplicationTest() { app.setStoredCredentials(credentials); }
    ~ApplicationTest() override { setServerMaker({}); }

    // Whether a logout was fed to the workflow.
    bool loggedOut() const
    {
        for (const EventPtr& event : app.processedEvents())
            if (boost::dynamic_pointer_cast<AppEvents::Logout>(event))
                return true;
        return false;
    }

    // A file in a server's data store folder; seedDataStoreFile makes it.
    static boost::filesystem::path dataStoreFile() { return DataPaths::getDataStorePath() / "store" / "index"; }
    static void seedDataStoreFile()
    {
        boost::filesystem::create_directories(dataStoreFile().parent_path());
        writeFile(dataStoreFile(), "node index");
    }

    TestApplication& app = TestApplication::instance();
    boost::shared_ptr<InMemoryStoredCredentials> credentials = boost::make_shared<InMemoryStoredCredentials>();
};

} // namespace VelmorTest
