#pragma once
// NotificationManager: the keeper of the user's notifications.
// Made once, by the managers' holder, while the services object is being
// built: it keeps a reference to that object (which owns the managers and so
// outlives them) and must not read ApplicationServices::instance() then.

namespace Pontrel {

class ApplicationServices;

class NotificationManager {
public:
    explicit NotificationManager(ApplicationServices& app) : app(app) {}
    NotificationManager(const NotificationManager&) = delete;
    NotificationManager& operator=(const NotificationManager&) = delete;

    ApplicationServices& app;
};

} // namespace Pontrel
