#pragma once
// What the managers made by the managers' holder keep of the services
// object: a reference to it. They are made while it is being built, and it
// owns them and so outlives them; they must not read
// ApplicationServices::instance() then (a read under its once-only guard
// would deadlock).

namespace Pontrel {

class ApplicationServices;

class HoldsApplicationServices {
public:
    explicit HoldsApplicationServices(ApplicationServices& app) : app(app) {}
    HoldsApplicationServices(const HoldsApplicationServices&) = delete;
    HoldsApplicationServices& operator=(const HoldsApplicationServices&) = delete;

    ApplicationServices& app;
};

} // namespace Pontrel
