#pragma once
// The library manager's tests logged in to the loopback device-API server:
// the bridge loaded with the shipped resources, the offscreen application,
// three device libraries served (one of 3 MB, one of unknown size), and the
// device-library events counted as the core raises them.

#include "Keldar/Data/DeviceLibraries.h"
#include "Keldar/ServerModelImpl/SecurityPolicy.h"
#include "OSX/VelmorDocsOSX/PlatformOSX/Network/tests/BrowseLoopbackTestSupport.h"
#include "Halvik/Async/WorkQueues.h"
#include "Ostrum/EventBus.h"
#include "Ostrum/HasEventHandlers.h"
#include "Pontrel/application/EventBusStatics.h"
#include "Pontrel/application/InteropInit.h"
#include "Pontrel/application/ApplicationServices.h"
#include "TestSupport/Core/CoreLogCapture.h"
#include "TestSupport/Core/SettledSubscriptions.h"
#include "TestSupport/Loopback/BrowseModel.h"
#include "TestSupport/Loopback/DeviceLibrariesModel.h"
#include "TestSupport/Qt/QtTestSupport.h"
#include "TestSupport/TestSupport.h"

#include <nlohmann/json.hpp>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <string>

namespace VelmorTest {

class LibraryEventCounter : private HasEventHandlers {
public:
    LibraryEventCounter()
    {
        EventBus::sharedInstance().subscribe([this](const EventPtr&) { ++fetches; }, nextHandlerId(),
                                             typeid(DeviceLibraryEvents::DeviceLibrariesFetchFinished));
        EventBus::sharedInstance().subscribe([this](const EventPtr&) { ++saves; }, nextHandlerId(),
                                             typeid(DeviceLibraryEvents::DeviceLibrariesSaveFinished));
    }
    ~LibraryEventCounter() { unsubscribeAndSettle(*this); }

    std::atomic<int> fetches{0};
    std::atomic<int> saves{0};
};

class LibraryLoopbackTest : public LoggedInLoopbackTest {
protected:
    static constexpr std::int64_t kThreeMegabytes = 3145728;

    void SetUp() override
    {
        useShippedResources();
        Pontrel::InteropInit::load();
        // As at the program's start, the bridge's application exists before
        // any session thread logs.
        Pontrel::ApplicationServices::instance();
        makeApplication();
        libraries.setLibraries({DeviceLibrariesModel::library(1, "Board", kThreeMegabytes),
                                libraryOfUnknownSize(2, "Contracts"),
                                DeviceLibrariesModel::library(3, "Minutes", 1024)});
    }

    virtual void makeApplication() { qtApplication(); }

    // What the pages' deliveries still run, before the fixture goes.
    static void settle()
    {
        drainQueues({Pontrel::EventBusStatics::workQueue(), Halvik::WorkQueues::Main()}, std::chrono::seconds(30));
    }

    static std::string libraryOfUnknownSize(std::int64_t id, const std::string& name)
    {
        auto object = nlohmann::json::parse(DeviceLibrariesModel::library(id, name));
        object["sizeKnown"] = false;
        return object.dump();
    }

    // Logs in under a policy with or without advanced library management.
    void logIn(bool advanced)
    {
        DataStoreImpl::Makers makers = DataStoreImpl::defaultMakers();
        makers.syncController = {};
        ASSERT_NO_FATAL_FAILURE(loginAndOpenStore(makers));
        config->saveSecurityPolicy(
            SecurityPolicy::make(JsonWrapper::make(nlohmann::json{{"ServerPolicy", true},
                                                                  {"allowCachedCredentials", true},
                                                                  {"allowWebsockets", false},
                                                                  {"allowDeviceEncryption", true},
                                                                  {"allowAdvancedLibManagement", advanced}}
                                                       .dump())),
            "");
    }

    std::size_t deviceFetchesSent() const { return requestsTo("GET", DeviceLibrariesModel::GetLibrariesPath).size(); }
    std::size_t browseFetchesSent() const { return requestsTo("GET", "/device/browse/LibrariesAll").size(); }

    CoreLogCapture log;
    LibraryEventCounter events;
    DeviceLibrariesModel libraries{server, LoggedInLoopbackTest::model};
    BrowseModel browse{server, LoggedInLoopbackTest::model};
};

} // namespace VelmorTest
