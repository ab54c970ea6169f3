// The binding table at load: every slot holds the program's function of its
// name, a name the program lacks stops the process, and the start stops when
// the core gives no application or the factory no ApplicationServices.

#include "Pontrel/tests/BridgeTestSupport.h"

#include "Pontrel/application/ApplicationServices.h"
#include "Pontrel/application/InteropInit.h"
#include "Pontrel/helpers/Binding.h"
#include "Pontrel/helpers/WrapperFactory.h"

#include "Halvik/Platform/PlatformServices.h"

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <string>

namespace {

std::set<std::string> linesOf(const std::string& path)
{
    std::ifstream in(path);
    std::set<std::string> lines;
    for (std::string line; std::getline(in, line);) {
        if (!line.empty()) {
            lines.insert(line);
        }
    }
    return lines;
}

void* withoutNodeIDEquals(const char* name)
{
    return std::string(name) == "NodeID_equals" ? nullptr : dlsym(RTLD_DEFAULT, name);
}

void* noApplication()
{
    return nullptr;
}

// Answers every application with a plain wrapper, not the services.
class PlainApplicationFactory : public Pontrel::WrapperFactory {
public:
    std::shared_ptr<Pontrel::Application> makeApplication(Pontrel::Handle handle) override
    {
        return std::make_shared<Pontrel::Application>(handle);
    }
};

} // namespace

TEST(BridgeBinding, EverySlotHoldsTheProgramsFunctionOfItsNameAndTheTableIsTheBoundInterface)
{
    const Pontrel::SlotEntry* entries = Pontrel::slotEntries();
    std::set<std::string> names;
    for (std::size_t i = 0; i < Pontrel::slotCount(); ++i) {
        SCOPED_TRACE(entries[i].name);
        ASSERT_NE(*entries[i].slot, nullptr);
        EXPECT_EQ(*entries[i].slot, dlsym(RTLD_DEFAULT, entries[i].name));
        names.insert(entries[i].name);
    }
    std::set<std::string> bound = linesOf(KELDARFFI_EXPORTS_FILE);
    ASSERT_GT(bound.size(), 4000u);
    const std::set<std::string> unbound = linesOf(KELDARFFI_UNBOUND_FILE);
    EXPECT_EQ(unbound.size(), 6u);
    for (const std::string& name : unbound) {
        bound.erase(name);
    }
    bound.insert("CallbackHelper_setFunctionPointer1");
    bound.insert("CallbackHelper_setReleaseFunctionPointer");
    EXPECT_EQ(names, bound);
    EXPECT_EQ(names.size(), Pontrel::slotCount());
}

TEST(BridgeBindingDeathTest, AFunctionTheProgramLacksStopsTheProcessNamingIt)
{
    EXPECT_DEATH(Pontrel::bindSlots(&withoutNodeIDEquals), "does not export NodeID_equals");
}

TEST(BridgeBindingDeathTest, NoApplicationFromTheCoreStopsTheLoad)
{
    // A fresh process: the shared services must not exist yet.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(
        {
            PontrelTest::SlotSwap swap(Pontrel::slots().Application_getSharedPtr, &noApplication);
            Pontrel::InteropInit::load();
        },
        "the core made no application");
}

TEST(BridgeBindingDeathTest, AnApplicationWrapperOfAnotherClassStopsTheLoad)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(
        {
            Pontrel::WrapperFactory::setInstance(std::make_shared<PlainApplicationFactory>());
            Pontrel::InteropInit::load();
        },
        "made no ApplicationServices");
}

TEST(BridgeBinding, TheLoadBuildsOneSharedServicesObjectWithItsPlatformServices)
{
    Pontrel::InteropInit::load();
    const auto services = Pontrel::ApplicationServices::instance();
    ASSERT_TRUE(services);
    EXPECT_EQ(Pontrel::ApplicationServices::instance(), services);
    EXPECT_NE(services->getUnsafePtr(), Pontrel::NULLPTR);
    ASSERT_TRUE(services->platformServices);
    EXPECT_TRUE(services->platformServices->filesystem());
    // A further object over the same core application, not stored.
    const auto another = Pontrel::ApplicationServices::makeInstance();
    ASSERT_TRUE(another);
    EXPECT_NE(another, services);
    EXPECT_EQ(Pontrel::ApplicationServices::instance(), services);
}
