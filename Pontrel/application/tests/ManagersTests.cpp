// The managers' holder after the load: the filled places in the fixed
// order, each manager holding what it is made with.

#include "Pontrel/Managers/FingerprintRequestManager.h"
#include "Pontrel/Managers/NotificationManager.h"
#include "Pontrel/ModelExtensions/Forms/FormEnginesManager.h"
#include "Pontrel/ModelExtensions/Forms/FormInstanceManager.h"
#include "Pontrel/ModelExtensions/Forms/FormLogManager.h"
#include "Pontrel/ModelExtensions/Forms/VelmorFormsUrlSchemeHandler.h"
#include "Pontrel/application/ApplicationServices.h"
#include "Pontrel/application/InteropInit.h"
#include "Pontrel/application/Managers.h"
#include "Pontrel/application/SchemeHandlers.h"

#include "Halvik/Platform/PlatformServices.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <iterator>

namespace {

TEST(BridgeManagers, TheFilledPlacesAreMadeInOrderEachWithWhatItIsGiven)
{
    Pontrel::InteropInit::load();
    const auto services = Pontrel::ApplicationServices::instance();
    ASSERT_TRUE(services->managers);
    const Pontrel::Managers& managers = *services->managers;

    // Members are made in declaration order, which is their address order.
    const std::uintptr_t places[] = {
        reinterpret_cast<std::uintptr_t>(&managers.fingerprintRequestManager),
        reinterpret_cast<std::uintptr_t>(&managers.formLogManager),
        reinterpret_cast<std::uintptr_t>(&managers.formEnginesManager),
        reinterpret_cast<std::uintptr_t>(&managers.formInstanceManager),
        reinterpret_cast<std::uintptr_t>(&managers.notificationManager),
        reinterpret_cast<std::uintptr_t>(&managers.schemeHandlers),
    };
    EXPECT_TRUE(std::is_sorted(std::begin(places), std::end(places)));

    ASSERT_TRUE(managers.fingerprintRequestManager);
    EXPECT_EQ(managers.fingerprintRequestManager->service, services->platformServices->fingerprintService());
    EXPECT_EQ(managers.fingerprintRequestManager->eventBus, services->eventBus);
    EXPECT_EQ(managers.fingerprintRequestManager->subscriptions.count(), 5);
    EXPECT_FALSE(managers.fingerprintRequestManager->didRaisePrompt.value());

    ASSERT_TRUE(managers.formLogManager);
    ASSERT_TRUE(managers.formLogManager->logEntries);
    EXPECT_EQ(managers.formLogManager->logEntries->count(), 0);
    EXPECT_EQ(managers.formLogManager->MaxEntries, 200);
    EXPECT_EQ(managers.formLogManager->eventBus, services->eventBus);

    ASSERT_TRUE(managers.formEnginesManager);
    EXPECT_EQ(&managers.formEnginesManager->app, services.get());
    ASSERT_TRUE(managers.formInstanceManager);
    EXPECT_EQ(&managers.formInstanceManager->app, services.get());
    ASSERT_TRUE(managers.notificationManager);
    EXPECT_EQ(&managers.notificationManager->app, services.get());

    ASSERT_TRUE(managers.schemeHandlers);
    ASSERT_TRUE(managers.schemeHandlers->velmorFormsUrlSchemeHandler);
    EXPECT_EQ(&managers.schemeHandlers->velmorFormsUrlSchemeHandler->app, services.get());
}

} // namespace
