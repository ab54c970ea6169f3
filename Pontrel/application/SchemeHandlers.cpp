#include "Pontrel/application/SchemeHandlers.h"

#include "Pontrel/ModelExtensions/Forms/VelmorFormsUrlSchemeHandler.h"

namespace Pontrel {

SchemeHandlers::SchemeHandlers(ApplicationServices& app)
    : velmorFormsUrlSchemeHandler(VelmorFormsUrlSchemeHandler::make(app))
{
}

SchemeHandlers::~SchemeHandlers() = default;

} // namespace Pontrel
