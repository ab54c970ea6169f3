#pragma once
// Managers: one of each application manager, made by the services object's
// constructor with that object, strictly in the order of the fields below (a
// manager may rely on the subscriptions of those made before it; members are
// initialised in declaration order). Each field is set once and never
// replaced. The managers keep a reference to the services object, which owns
// them, and never read ApplicationServices::instance() while it is built: a
// read under its once-only guard would deadlock.
//
// The numbered places are the fixed order of the whole set.

#include <cstdint>
#include <memory>

namespace Pontrel {

class AlertManager;
class ApplicationServices;
class BackStackManager;
class CompoundFileManager;
class CurrentUserManager;
class FingerprintRequestManager;
class FormEnginesManager;
class FormInstanceManager;
class FormLogManager;
class NotificationManager;
class SchemeHandlers;
class UpdateCheckManager;
class UserDatabaseManager;

class Managers {
public:
    explicit Managers(ApplicationServices& app);
    ~Managers();
    Managers(const Managers&) = delete;
    Managers& operator=(const Managers&) = delete;

    static constexpr std::int64_t formLogMaxEntries = 200;

    const std::shared_ptr<FingerprintRequestManager> fingerprintRequestManager; // 1
    const std::shared_ptr<BackStackManager> backStackManager;       // 2
    // An AlertManagerOSX, made and then subscribed to dialog requests.
    const std::shared_ptr<AlertManager> alertManager;               // 3
    const std::shared_ptr<CurrentUserManager> currentUserManager;   // 4
    const std::shared_ptr<UserDatabaseManager> userDatabaseManager; // 5
    const std::shared_ptr<CompoundFileManager> compoundFileManager; // 6
    const std::shared_ptr<FormLogManager> formLogManager;           // 7
    const std::shared_ptr<FormEnginesManager> formEnginesManager;   // 8
    const std::shared_ptr<FormInstanceManager> formInstanceManager; // 9
    const std::shared_ptr<UpdateCheckManager> updateCheckManager;   // 10
    const std::shared_ptr<NotificationManager> notificationManager; // 11
    const std::shared_ptr<SchemeHandlers> schemeHandlers;           // 12
};

} // namespace Pontrel
