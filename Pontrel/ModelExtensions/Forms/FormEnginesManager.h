#pragma once
// FormEnginesManager: the forms host's keeper of its forms engines.
// Made once, by the managers' holder, while the services object is being
// built: it keeps a reference to that object (which owns the managers and so
// outlives them) and must not read ApplicationServices::instance() then.

namespace Pontrel {

class ApplicationServices;

class FormEnginesManager {
public:
    explicit FormEnginesManager(ApplicationServices& app) : app(app) {}
    FormEnginesManager(const FormEnginesManager&) = delete;
    FormEnginesManager& operator=(const FormEnginesManager&) = delete;

    ApplicationServices& app;
};

} // namespace Pontrel
