#include "Pontrel/application/Managers.h"

#include "Pontrel/Managers/NotificationManager.h"
#include "Pontrel/ModelExtensions/Forms/FormEnginesManager.h"
#include "Pontrel/ModelExtensions/Forms/FormInstanceManager.h"
#include "Pontrel/ModelExtensions/Forms/FormLogManager.h"
#include "Pontrel/application/ApplicationServices.h"
#include "Pontrel/application/SchemeHandlers.h"

namespace Pontrel {

Managers::Managers(ApplicationServices& app)
    : formLogManager(std::make_shared<FormLogManager>(std::make_shared<FormLogManager::Entries>(), formLogMaxEntries,
                                                      app.eventBus))
    , formEnginesManager(std::make_shared<FormEnginesManager>(app))
    , formInstanceManager(std::make_shared<FormInstanceManager>(app))
    , notificationManager(std::make_shared<NotificationManager>(app))
    , schemeHandlers(std::make_shared<SchemeHandlers>(app))
{
}

Managers::~Managers() = default;

} // namespace Pontrel
