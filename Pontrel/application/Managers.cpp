#include "Pontrel/application/Managers.h"

#include "Pontrel/Managers/AlertManagerOSX.h"
#include "Pontrel/Managers/BackStackManager.h"
#include "Pontrel/Managers/CompoundFileManager.h"
#include "Pontrel/Managers/CurrentUserManager.h"
#include "Pontrel/Managers/FingerprintRequestManager.h"
#include "Pontrel/Managers/NotificationManager.h"
#include "Pontrel/Managers/UpdateCheckManager.h"
#include "Pontrel/Managers/UserDatabaseManager.h"
#include "Pontrel/ModelExtensions/Forms/FormEnginesManager.h"
#include "Pontrel/ModelExtensions/Forms/FormInstanceManager.h"
#include "Pontrel/ModelExtensions/Forms/FormLogManager.h"
#include "Pontrel/application/ApplicationServices.h"
#include "Pontrel/application/SchemeHandlers.h"

namespace Pontrel {

namespace {

std::shared_ptr<AlertManager> subscribedAlertManager(ApplicationServices& app)
{
    auto manager = std::make_shared<AlertManagerOSX>();
    manager->subscribe(app);
    return manager;
}

} // namespace

Managers::Managers(ApplicationServices& app)
    : fingerprintRequestManager(FingerprintRequestManager::make(app))
    , backStackManager(std::make_shared<BackStackManager>(app))
    , alertManager(subscribedAlertManager(app))
    , currentUserManager(std::make_shared<CurrentUserManager>(app))
    , userDatabaseManager(std::make_shared<UserDatabaseManager>(app))
    , compoundFileManager(std::make_shared<CompoundFileManager>(app))
    , formLogManager(std::make_shared<FormLogManager>(std::make_shared<FormLogManager::Entries>(), formLogMaxEntries,
                                                      app.eventBus))
    , formEnginesManager(std::make_shared<FormEnginesManager>(app))
    , formInstanceManager(std::make_shared<FormInstanceManager>(app))
    , updateCheckManager(std::make_shared<UpdateCheckManager>())
    , notificationManager(NotificationManager::make(app))
    , schemeHandlers(std::make_shared<SchemeHandlers>(app))
{
}

Managers::~Managers() = default;

} // namespace Pontrel
