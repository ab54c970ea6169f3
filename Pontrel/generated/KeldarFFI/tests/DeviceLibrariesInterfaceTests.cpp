// The device-library list across the C interface, logged in to the loopback
// server with the list fetched in its browse form: a list handed out is a
// copy of its own, taken under the list's lock, whose rows are the core's;
// bridge threads walk such copies while fetches change the list.

#include "Pontrel/generated/KeldarFFI/tests/InterfaceTestSupport.h"

#include "Keldar/Data/DeviceLibraries.h"
#include "Keldar/Data/DeviceLibrary.h"
#include "Keldar/ServerModelImpl/SecurityPolicy.h"
#include "OSX/VelmorDocsOSX/PlatformOSX/Network/tests/BrowseLoopbackTestSupport.h"
#include "Ostrum/EventBus.h"
#include "Ostrum/HasEventHandlers.h"
#include "TestSupport/Core/CoreLogCapture.h"
#include "TestSupport/Core/SettledSubscriptions.h"
#include "TestSupport/Loopback/BrowseModel.h"

#include <nlohmann/json.hpp>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

namespace ffi = KeldarFFI;
using KeldarFFITest::taken;
using namespace std::chrono_literals;

namespace {

constexpr int LibrariesPerFetch = 5;

// The names a fetch of one generation lists, sorted as the core sorts them.
std::vector<std::string> namesOfGeneration(int generation)
{
    std::vector<std::string> names;
    for (int i = 0; i < LibrariesPerFetch; ++i) {
        names.push_back("G" + std::to_string(generation) + "-" + std::to_string(i));
    }
    return names;
}

// The names of a list handle's rows, read through the interface.
std::vector<std::string> namesIn(ffi::LibraryListConstPtr* list)
{
    std::vector<std::string> names;
    const int size = ffi::LibraryListConstPtr_size(list);
    for (int i = 0; i < size; ++i) {
        ffi::DeviceLibraryPtr* row = ffi::LibraryListConstPtr_at(list, i);
        names.push_back(taken(ffi::DeviceLibrary_getName(row)).value_or("<none>"));
        ffi::DeviceLibrary_delete(row);
    }
    return names;
}

class FetchCounter : private HasEventHandlers {
public:
    FetchCounter()
    {
        EventBus::sharedInstance().subscribe([this](const EventPtr&) { ++count_; }, nextHandlerId(),
                                             typeid(DeviceLibraryEvents::DeviceLibrariesFetchFinished));
    }
    ~FetchCounter() { VelmorTest::unsubscribeAndSettle(*this); }
    int count() const { return count_.load(); }

private:
    std::atomic<int> count_{0};
};

class DeviceLibrariesInterfaceTest : public VelmorTest::LoggedInLoopbackTest {
protected:
    ~DeviceLibrariesInterfaceTest() override { ffi::DeviceLibraries_delete(librariesBox); }

    // Logs in under a policy with advanced library management, so a fetch
    // is the all-libraries browse request.
    void start()
    {
        ASSERT_NO_FATAL_FAILURE(loginAndOpenStore());
        config->saveSecurityPolicy(
            SecurityPolicy::make(JsonWrapper::make(nlohmann::json{{"ServerPolicy", true},
                                                                  {"allowCachedCredentials", true},
                                                                  {"allowWebsockets", false},
                                                                  {"allowDeviceEncryption", true},
                                                                  {"allowAdvancedLibManagement", true}}
                                                       .dump())),
            "");
        SomePtr* storeBox = KeldarFFITest::boxOf<DataStore>(boost::shared_ptr<DataStore>(store));
        librariesBox = ffi::DataStore_getDeviceLibraries(storeBox);
        ffi::DataStore_delete(storeBox);
        ASSERT_NE(librariesBox, nullptr);
    }

    // The server lists the libraries of the generation (in reverse, so the
    // core's sort shows).
    void serveGeneration(int generation)
    {
        std::vector<std::string> objects;
        const std::vector<std::string> names = namesOfGeneration(generation);
        for (int i = LibrariesPerFetch - 1; i >= 0; --i) {
            objects.push_back(VelmorTest::BrowseModel::library(generation * 100 + i, names[i]));
        }
        browse.setListing("LibrariesAll", objects);
    }

    // Fetches the list of the generation and waits for its end.
    bool fetch(int generation)
    {
        serveGeneration(generation);
        const int before = fetches.count();
        EXPECT_TRUE(ffi::DeviceLibraries_updateLibraries(librariesBox));
        return VelmorTest::pumpMainLoopUntil([&] { return fetches.count() > before; }, 30s);
    }

    std::vector<std::string> coreNames() const
    {
        std::vector<std::string> names;
        KeldarFFITest::objectIn<DeviceLibraries>(librariesBox)->withLibraryList(
            [&](DeviceLibraries::LibraryList& list) {
                for (const DeviceLibraryPtr& row : list) {
                    names.push_back(row->getName());
                }
            });
        return names;
    }

    VelmorTest::CoreLogCapture log;
    VelmorTest::BrowseModel browse{server, model};
    FetchCounter fetches;
    SomePtr* librariesBox = nullptr;
};

} // namespace

TEST_F(DeviceLibrariesInterfaceTest, AListHandedOutKeepsItsRowsWhileLaterFetchesReplaceTheCoresList)
{
    ASSERT_NO_FATAL_FAILURE(start());
    ASSERT_TRUE(fetch(1));
    ASSERT_EQ(coreNames(), namesOfGeneration(1));

    ffi::LibraryListConstPtr* readOnly = ffi::DeviceLibraries_getLibraryList2(librariesBox);
    ffi::LibraryListPtr* writable = ffi::DeviceLibraries_getLibraryList(librariesBox);
    ASSERT_NE(readOnly, nullptr);
    ASSERT_NE(writable, nullptr);
    EXPECT_EQ(namesIn(readOnly), namesOfGeneration(1));

    ASSERT_TRUE(fetch(2));
    ASSERT_EQ(coreNames(), namesOfGeneration(2));
    EXPECT_EQ(namesIn(readOnly), namesOfGeneration(1)) << "the copy is the list of the fetch it was taken after";
    EXPECT_EQ(ffi::LibraryListPtr_size(writable), LibrariesPerFetch);

    // A change to the writable copy stays in the copy; its rows are the
    // core's own, so a choice made on one is the core's choice.
    ffi::LibraryListPtr_clear(writable);
    EXPECT_EQ(coreNames(), namesOfGeneration(2));
    ffi::LibraryListPtr* current = ffi::DeviceLibraries_getLibraryList(librariesBox);
    ffi::DeviceLibraryPtr* first = ffi::LibraryListPtr_at(current, 0);
    EXPECT_FALSE(ffi::DeviceLibraries_isDirty(librariesBox));
    ffi::DeviceLibrary_setOnDevice(first, !ffi::DeviceLibrary_isOnDevice(first));
    EXPECT_TRUE(ffi::DeviceLibraries_isDirty(librariesBox));

    ffi::DeviceLibrary_delete(first);
    ffi::LibraryListPtr_delete(current);
    ffi::LibraryListPtr_delete(writable);
    ffi::LibraryListConstPtr_delete(readOnly);
    EXPECT_TRUE(log.matching("Unexpected Exception").empty());
}

TEST_F(DeviceLibrariesInterfaceTest, ThreadsWalkingCopiesWhileTheListIsFetchedAgainEachSeeOneWholeFetch)
{
    ASSERT_NO_FATAL_FAILURE(start());
    constexpr int Generations = 12;
    constexpr int Walkers = 3;

    // What the walkers saw: per generation, how many whole copies; and any
    // copy that was neither empty (a fetch has just cleared the list) nor
    // one generation's whole list.
    std::atomic<bool> stop{false};
    std::vector<std::atomic<int>> wholeCopies(Generations + 1);
    std::mutex tornMutex;
    std::vector<std::vector<std::string>> torn;
    const auto walk = [&] {
        while (!stop.load()) {
            ffi::LibraryListConstPtr* list = ffi::DeviceLibraries_getLibraryList2(librariesBox);
            const std::vector<std::string> names = namesIn(list);
            ffi::LibraryListConstPtr_delete(list);
            if (names.empty()) {
                continue;
            }
            const int generation = std::atoi(names.front().c_str() + 1);
            if (generation >= 1 && generation <= Generations && names == namesOfGeneration(generation)) {
                ++wholeCopies[generation];
            } else {
                std::lock_guard<std::mutex> lock(tornMutex);
                torn.push_back(names);
            }
        }
    };
    std::vector<std::thread> walkers;
    for (int i = 0; i < Walkers; ++i) {
        walkers.emplace_back(walk);
    }

    bool fetched = true;
    for (int generation = 1; generation <= Generations && fetched; ++generation) {
        fetched = fetch(generation);
        // Each list is walked before the next fetch clears it.
        fetched = fetched && VelmorTest::pumpMainLoopUntil([&] { return wholeCopies[generation].load() > 0; }, 30s);
    }
    stop = true;
    for (std::thread& walker : walkers) {
        walker.join();
    }

    EXPECT_TRUE(fetched);
    for (int generation = 1; generation <= Generations; ++generation) {
        EXPECT_GT(wholeCopies[generation].load(), 0) << "generation " << generation;
    }
    EXPECT_TRUE(torn.empty()) << torn.size() << " copies mixed or cut fetches, the first of "
                              << (torn.empty() ? 0 : torn.front().size()) << " rows";
    EXPECT_TRUE(log.matching("Unexpected Exception").empty());
}
