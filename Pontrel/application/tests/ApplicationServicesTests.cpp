// The services object: built once under racing first reads, what the load
// leaves in place (log routing, platform services asked for without
// Bluetooth, the managers), a further object that is not stored, and the
// node look-ups before any login.

#include "Pontrel/tests/BridgeTestSupport.h"

#include "Pontrel/application/ApplicationServices.h"
#include "Pontrel/application/ChannelLogBackend.h"
#include "Pontrel/application/InteropInit.h"
#include "Pontrel/application/Nodes.h"
#include "Pontrel/generated/Wrappers/Nodes.h"

#include "Halvik/Platform/Platform.h"
#include "Halvik/Platform/PlatformPreferences.h"
#include "Halvik/Platform/PlatformServices.h"
#include "Halvik/Util/Log.h"
#include "TestSupport/AtOnce.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <set>

namespace {

std::atomic<int> applicationsAsked{0};
void* (*passApplication)() = nullptr;
void* countApplication()
{
    ++applicationsAsked;
    return passApplication();
}

// Nothing reads the services before this test's threads.
TEST(BridgeStartUp, TwoThreadsReadingTheServicesFirstGetOneObjectOverOneCoreApplication)
{
    PontrelTest::SlotSwap counting(Pontrel::slots().Application_getSharedPtr, &countApplication);
    passApplication = counting.original();
    std::mutex mutex;
    std::set<Pontrel::ApplicationServices*> seen;
    VelmorTest::runAtOnce(2, [&] {
        auto* services = Pontrel::ApplicationServices::instance().get();
        std::lock_guard<std::mutex> lock(mutex);
        seen.insert(services);
    });
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_NE(*seen.begin(), nullptr);
    EXPECT_EQ(applicationsAsked.load(), 1);
}

// Hands every request to Halvik's own factory and keeps the preferences the
// platform services were asked for with.
class RecordingPlatformFactory : public Halvik::PlatformFactory {
public:
    std::shared_ptr<Halvik::PlatformServices> makePlatformServices(
        std::shared_ptr<Halvik::PlatformPreferences> preferences) override
    {
        asked.push_back(preferences);
        return real().makePlatformServices(std::move(preferences));
    }
    std::shared_ptr<Halvik::WorkQueue> makeWorkQueue(const std::string& name, int threadCount) override
    {
        return real().makeWorkQueue(name, threadCount);
    }
    std::shared_ptr<Halvik::WorkQueue> makeMainWorkQueue() override { return real().makeMainWorkQueue(); }
    Halvik::BytesFactoryPtr bytesFactory() const override { return real().bytesFactory(); }
    void setBytesFactory(Halvik::BytesFactoryPtr factory) override { real().setBytesFactory(std::move(factory)); }

    std::vector<std::shared_ptr<Halvik::PlatformPreferences>> asked;

private:
    static Halvik::PlatformFactory& real() { return Halvik::Platform::Factory(); }
};

class BridgeServices : public ::testing::Test {
protected:
    BridgeServices()
    {
        Pontrel::ApplicationServices::setPlatformFactory(&factory);
        Pontrel::InteropInit::load();
    }
    ~BridgeServices() override { Pontrel::ApplicationServices::setPlatformFactory(nullptr); }

    RecordingPlatformFactory factory;
};

TEST_F(BridgeServices, TheLoadRoutesTheLogAndMakesThePlatformServicesWithoutBluetoothAndTheManagers)
{
    const auto services = Pontrel::ApplicationServices::instance();
    EXPECT_FALSE(services->isVelmorForms);
    EXPECT_TRUE(services->eventBus);
    EXPECT_TRUE(services->platformServices);
    EXPECT_TRUE(services->managers);
    EXPECT_NE(dynamic_cast<Pontrel::ChannelLogBackend*>(Halvik::Log::backend().get()), nullptr);
    ASSERT_EQ(factory.asked.size(), 1u);
    ASSERT_TRUE(factory.asked[0]);
    EXPECT_TRUE(factory.asked[0]->NoBluetoothService());
    EXPECT_FALSE(services->platformServices->centralManagerService());
}

TEST_F(BridgeServices, AFurtherObjectIsBuiltTheSameWayAndLeavesTheSharedOneInPlace)
{
    const auto shared = Pontrel::ApplicationServices::instance();
    const auto another = Pontrel::ApplicationServices::makeInstance();
    ASSERT_TRUE(another);
    EXPECT_NE(another, shared);
    EXPECT_EQ(Pontrel::ApplicationServices::instance(), shared);
    EXPECT_NE(another->eventBus, shared->eventBus);
    EXPECT_NE(another->managers, shared->managers);
    EXPECT_TRUE(another->platformServices);
    EXPECT_EQ(factory.asked.size(), 2u);
}

TEST_F(BridgeServices, NoNodeIsFoundBeforeLogin)
{
    EXPECT_FALSE(Pontrel::getDataStore());
    EXPECT_FALSE(Pontrel::Nodes::getNode(nullptr));
    EXPECT_FALSE(Pontrel::Nodes::getNode(Pontrel::NodeID::makeChannelNodeID(7)));
    EXPECT_FALSE(Pontrel::Nodes::getWorkspaceRoot());
    EXPECT_FALSE(Pontrel::Nodes::getLibraryRoot());
}

} // namespace
