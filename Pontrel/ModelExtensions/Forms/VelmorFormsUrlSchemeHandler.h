#pragma once
// VelmorFormsUrlSchemeHandler: the one URL scheme handler, for the forms
// links the core hands over as open-URL events.
// Made once, by the managers' holder, while the services object is being
// built: it keeps a reference to that object (which owns the managers and so
// outlives them) and must not read ApplicationServices::instance() then.

namespace Pontrel {

class ApplicationServices;

class VelmorFormsUrlSchemeHandler {
public:
    explicit VelmorFormsUrlSchemeHandler(ApplicationServices& app) : app(app) {}
    VelmorFormsUrlSchemeHandler(const VelmorFormsUrlSchemeHandler&) = delete;
    VelmorFormsUrlSchemeHandler& operator=(const VelmorFormsUrlSchemeHandler&) = delete;

    ApplicationServices& app;
};

} // namespace Pontrel
