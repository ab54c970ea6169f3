#pragma once
// FormInstanceManager: the forms host's register of open form instances.
// Made once, by the managers' holder, while the services object is being
// built: it keeps a reference to that object (which owns the managers and so
// outlives them) and must not read ApplicationServices::instance() then.

namespace Pontrel {

class ApplicationServices;

class FormInstanceManager {
public:
    explicit FormInstanceManager(ApplicationServices& app) : app(app) {}
    FormInstanceManager(const FormInstanceManager&) = delete;
    FormInstanceManager& operator=(const FormInstanceManager&) = delete;

    ApplicationServices& app;
};

} // namespace Pontrel
