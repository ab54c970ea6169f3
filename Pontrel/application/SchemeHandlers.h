#pragma once
// SchemeHandlers: the URL scheme handlers of the program, one for now.
// Made with the services object by the managers' holder, which passes it on.

#include <memory>

namespace Pontrel {

class ApplicationServices;
class VelmorFormsUrlSchemeHandler;

class SchemeHandlers {
public:
    explicit SchemeHandlers(ApplicationServices& app);
    ~SchemeHandlers();
    SchemeHandlers(const SchemeHandlers&) = delete;
    SchemeHandlers& operator=(const SchemeHandlers&) = delete;

    const std::shared_ptr<VelmorFormsUrlSchemeHandler> velmorFormsUrlSchemeHandler;
};

} // namespace Pontrel
