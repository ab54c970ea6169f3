// The form instance manager over a login to the loopback server: libraries
// synced from the server, the real forms source and node index, the
// bridge's own navigation dispatchers heard by the test.

#include "Pontrel/ModelExtensions/Forms/FormInstanceManager.h"

#include "Pontrel/ModelExtensions/Forms/FormInstance.h"
#include "Pontrel/ModelExtensions/Forms/FormLibrary.h"
#include "Pontrel/ModelExtensions/Forms/FormNodeItem.h"
#include "Pontrel/ModelExtensions/Forms/NavigateToFormInstanceEvent.h"
#include "Pontrel/ModelExtensions/Forms/NavigateToFormLibraryEvent.h"
#include "Pontrel/ModelExtensions/Forms/tests/FormsBridgeLoopbackTest.h"
#include "Pontrel/application/ApplicationServices.h"
#include "Pontrel/application/BridgeEventBus.h"
#include "Pontrel/application/EventBusStatics.h"
#include "Pontrel/application/InteropInit.h"
#include "Pontrel/application/Managers.h"
#include "Pontrel/generated/Wrappers/Config.h"
#include "Pontrel/generated/Wrappers/Nodes.h"
#include "Pontrel/tests/BridgeTestSupport.h"

#include "OSX/VelmorDocsOSX/PlatformOSX/Network/tests/FormsSourceLoopbackTest.h"
#include "TestSupport/LogCapture.h"
#include "TestSupport/MainLoopHelpers.h"
#include "TestSupport/TestSupport.h"

#include "Halvik/Async/MainRunLoop.h"
#include "Halvik/Async/Subscriptions.h"
#include "Halvik/Async/WorkQueues.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>

namespace {

using Pontrel::FormInstance;
using Pontrel::FormLibrary;
// Upper bound for each pumped wait below; a condition that is still false when it runs out fails
// the test at its ASSERT.
constexpr std::chrono::seconds ManagerPatience{20};

// What the bridge's two forms navigation dispatchers delivered.
class HeardNavigations {
public:
    // Counting starts here, so a test builds this object after login and sync but before the first
    // navigation it wants to see. The handlers capture this, so the object has to stay where it
    // was built.
    HeardNavigations()
    {
        const auto bus = Pontrel::ApplicationServices::instance()->eventBus;
        subscriptions_.subscribe(bus->navigateToFormInstance,
                                 [this](const std::shared_ptr<Pontrel::NavigateToFormInstanceEvent>& event) {
                                     std::lock_guard<std::mutex> hold(mutex_);
                                     instances_.push_back(event);
                                 });
        subscriptions_.subscribe(bus->navigateToFormLibrary,
                                 [this](const std::shared_ptr<Pontrel::NavigateToFormLibraryEvent>& event) {
                                     std::lock_guard<std::mutex> hold(mutex_);
                                     libraries_.push_back(event);
                                 });
    }

    // Hands out a copy made under the lock, so a test can index or loop over it while a handler on
    // another thread appends to the original.
    std::vector<std::shared_ptr<Pontrel::NavigateToFormInstanceEvent>> instances() const
    {
        std::lock_guard<std::mutex> hold(mutex_);
        return instances_;
    }
    std::vector<std::shared_ptr<Pontrel::NavigateToFormLibraryEvent>> libraries() const
    {
        std::lock_guard<std::mutex> hold(mutex_);
        return libraries_;
    }

private:
    // Mutable because the const readers lock it too.
    mutable std::mutex mutex_;
    std::vector<std::shared_ptr<Pontrel::NavigateToFormInstanceEvent>> instances_;
    std::vector<std::shared_ptr<Pontrel::NavigateToFormLibraryEvent>> libraries_;
    // Declared last and therefore destroyed first, while the mutex and the two lists its handlers
    // use still exist.
    Halvik::Subscriptions subscriptions_;
};

class FormInstanceManagerLoopbackTest : public PontrelFormsTest::FormsBridgeLoopbackTest<VelmorTest::FormsSourceLoopbackTest> {
protected:
    // A fatal failure in here only returns from this method, so each test wraps the call in
    // ASSERT_NO_FATAL_FAILURE again to stop itself.
    void startBridge() { ASSERT_NO_FATAL_FAILURE(startLoggedIn()); }

    // Looked up anew on every call and dereferenced without a check, so it may only be used once
    // startBridge() has succeeded.
    static Pontrel::FormInstanceManager& manager()
    {
        return *Pontrel::ApplicationServices::instance()->managers->formInstanceManager;
    }

};

} // namespace

TEST_F(FormInstanceManagerLoopbackTest, InstancesComeFromALibraryIdOrASyncedLibrarysUuidOnlyAsFormItems)
{
    ASSERT_NO_FATAL_FAILURE(startBridge());
    // Served before fetchLibraries(), because a uuid can only be resolved through a library that
    // the sync has already brought in.
    serveFormLibrary(80, {{"uuid", "lib-80"}});
    ASSERT_NO_FATAL_FAILURE(fetchLibraries());
    indexInstance(8001, {{"state", "submitted"}, {"formLibraryId", "80"}});

    // Without the forms factory every item is a plain one.
    EXPECT_EQ(manager().makeFormInstance(8001, std::int64_t(80)), nullptr);
    // The explicit std::int64_t and std::string arguments choose between the overload by library
    // id and the one by library uuid.
    EXPECT_EQ(manager().makeFormInstance(8001, std::string("lib-80")), nullptr);
    EXPECT_EQ(manager().getFormInstance(8001, "lib-80"), nullptr);

    // The calls that gave null above are repeated below with the same ids, so the installed
    // factory alone accounts for the change.
    Pontrel::FormItemFactory::install();
    struct Row {
        const char* name;
        std::function<std::shared_ptr<FormInstance>()> make;
        bool found;
    };
    const std::vector<Row> rows{
        {"by library id", [] { return manager().makeFormInstance(8001, std::int64_t(80)); }, true},
        {"by library uuid", [] { return manager().makeFormInstance(8001, std::string("lib-80")); }, true},
        {"found by library uuid", [] { return manager().getFormInstance(8001, "lib-80"); }, true},
        {"unknown uuid, made", [] { return manager().makeFormInstance(8001, std::string("lib-none")); }, false},
        {"unknown uuid, found", [] { return manager().getFormInstance(8001, "lib-none"); }, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const auto instance = row.make();
        // Ends the test on a mismatch in either direction: a null where an instance is due, or an
        // instance for the unknown uuid.
        ASSERT_EQ(instance != nullptr, row.found);
        if (instance) {
            EXPECT_EQ(instance->nodeID()->getValue(), 8001);
            ASSERT_TRUE(instance->form());
            // Holds for the uuid rows as well: "lib-80" has to lead to the library whose node id
            // is 80.
            EXPECT_EQ(instance->form()->nodeID()->getValue(), 80);
            EXPECT_EQ(instance->parent(), instance->form());
        }
    }
}

TEST_F(FormInstanceManagerLoopbackTest, NavigationRaisesTheBridgesEventsOnlyForFormItems)
{
    ASSERT_NO_FATAL_FAILURE(startBridge());
    serveFormLibrary(81, {});
    ASSERT_NO_FATAL_FAILURE(fetchLibraries());
    HeardNavigations heard;

    manager().navigateToFormLibrary(std::int64_t(81));
    manager().makeNewFormInstanceAndNavigateToIt(81);
    // An event that must not come gives no condition to pump for, so the main loop is drained
    // before the lists are checked for being empty.
    drainMain();
    drainMain();
    EXPECT_TRUE(heard.libraries().empty()) << "a plain item is no form library";
    EXPECT_TRUE(heard.instances().empty());

    Pontrel::FormItemFactory::install();
    manager().navigateToFormLibrary(std::int64_t(81));
    // Delivery is asynchronous, so the count is waited for; the ASSERT also protects the [0]
    // access that follows.
    ASSERT_TRUE(VelmorTest::pumpMainLoopUntil([&] { return heard.libraries().size() == 1; }, ManagerPatience));
    EXPECT_EQ(heard.libraries()[0]->formLibrary->nodeID()->getValue(), 81);

    // This test writes no index entry for 8101: the instance is made from the item id and the
    // library id alone.
    const auto instance = manager().makeFormInstance(8101, std::int64_t(81));
    ASSERT_TRUE(instance);
    manager().navigateToFormInstance(instance, true);
    // Leaves out the second argument, so its event has to carry the default, which the sorted
    // check below expects to be false.
    manager().navigateToFormInstance(instance);
    ASSERT_TRUE(VelmorTest::pumpMainLoopUntil([&] { return heard.instances().size() == 2; }, ManagerPatience));
    // The bus's event queue runs on several threads: the two may arrive in
    // either order.
    std::vector<bool> opened;
    for (const auto& event : heard.instances()) {
        EXPECT_EQ(event->formInstance, instance);
        opened.push_back(event->ensureLibraryOpened);
    }
    // Sorting puts false before true, so both arrival orders become {false, true}, while two
    // events with the same flag would still fail.
    std::sort(opened.begin(), opened.end());
    EXPECT_EQ(opened, (std::vector<bool>{false, true}));
    drainMain();
    // The count stays at the one from the library navigation: going to an instance raises no
    // library event, not even with ensureLibraryOpened set.
    EXPECT_EQ(heard.libraries().size(), 1u);
}

TEST_F(FormInstanceManagerLoopbackTest, ANewDraftWhoseLibraryIsNotReadyIsLoggedWithTheLibrarysMessage)
{
    ASSERT_NO_FATAL_FAILURE(startBridge());
    // No schema document: the library's readiness fails first.
    serveFormLibrary(82, {}, nlohmann::json{{"formSchemaNodeId", 9820}, {"formEngineNodeId", 9821}});
    ASSERT_NO_FATAL_FAILURE(fetchLibraries());
    Pontrel::FormItemFactory::install();
    HeardNavigations heard;

    manager().makeNewFormInstanceAndNavigateToIt(82);
    // The call hands back nothing to check here, so the failure is observed through the log line
    // it leaves.
    ASSERT_TRUE(VelmorTest::pumpMainLoopUntil([&] { return !log->matching("Unable to open New form: ").empty(); },
                                              ManagerPatience));
    const auto lines = log->matching("Unable to open New form: ");
    ASSERT_EQ(lines.size(), 1u);
    const std::string expected = "Unable to open New form: Schema Unavailable";
    // Compares only the end of the message, so text in front of it is allowed. The expected text
    // has 43 characters: a message of 50 is cut from position 7, while one of 10 is cut from 0 and
    // fails the comparison instead of making substr start out of range.
    EXPECT_EQ(lines[0].message.substr(lines[0].message.size() - std::min(lines[0].message.size(), expected.size())), expected);
    drainMain();
    // A draft that could not be made ready must not be navigated to either.
    EXPECT_TRUE(heard.instances().empty());
}

TEST_F(FormInstanceManagerLoopbackTest, DebugModeFollowsThePreferencesAndIsOffWithoutThem)
{
    ASSERT_NO_FATAL_FAILURE(startBridge());
    const auto preferences = Pontrel::ApplicationServices::instance()->getUserPreferences();
    ASSERT_TRUE(preferences);
    // Compares the two readers with each other instead of with a fixed value, so the check holds
    // whatever the preferences say after login.
    EXPECT_EQ(Pontrel::FormsPreferencesManager::isDebugMode(), preferences->isInDebugMode());
    // The slot is swapped once the login's events have been handled: their
    // handlers read it on the bridge's threads.
    EXPECT_TRUE(VelmorTest::drainNamedQueues());
    EXPECT_TRUE(VelmorTest::drainQueues({Pontrel::EventBusStatics::workQueue(), Halvik::WorkQueues::Main()}));
    // Kept in a named local so that the swap is still in place for the check below. The
    // replacement slot answers null, which stands for having no preferences at all.
    const PontrelTest::SlotSwap<decltype(Pontrel::slots().Application_getUserPreferences)> none(
        Pontrel::slots().Application_getUserPreferences, [](void*) -> void* { return nullptr; });
    EXPECT_FALSE(Pontrel::FormsPreferencesManager::isDebugMode());
}
