#include "Pontrel/helpers/WrapperFactory.h"

#include "Pontrel/application/ApplicationServices.h"
#include "Pontrel/generated/Wrappers/Actions.h"
#include "Pontrel/generated/Wrappers/Slots.h"
#include "Pontrel/helpers/Strings.h"

namespace Pontrel {

namespace {

std::shared_ptr<WrapperFactory>& sharedFactory()
{
    static std::shared_ptr<WrapperFactory> factory = std::make_shared<WrapperFactory>();
    return factory;
}

// The part after the last "::" (all of it without one).
std::string unqualified(const std::string& name)
{
    const auto colons = name.rfind("::");
    return colons == std::string::npos ? name : name.substr(colons + 2);
}

} // namespace

WrapperFactory& WrapperFactory::instance()
{
    return *sharedFactory();
}

void WrapperFactory::setInstance(std::shared_ptr<WrapperFactory> factory)
{
    sharedFactory() = std::move(factory);
}

WrapperInfo::Constructor WrapperFactory::getConstructor(const std::string& name) const
{
    const auto found = nameToInfo.find(name);
    return found == nameToInfo.end() ? WrapperInfo::Constructor{} : found->second.constructor;
}

std::shared_ptr<Application> WrapperFactory::makeApplication(Handle handle)
{
    if (handle == NULLPTR) {
        return nullptr;
    }
    return std::make_shared<ApplicationServices>(handle);
}

std::shared_ptr<NodeAction> WrapperFactory::makeNodeAction(Handle handle)
{
    if (handle == NULLPTR) {
        return nullptr;
    }
    auto plain = std::make_shared<NodeAction>(handle);
    const std::string name = unqualified(fromCStrAndFree(slots().NodeAction_typeName(handle)));
    // The table's own entry for NodeAction comes back here.
    const auto constructor = name == "NodeAction" ? WrapperInfo::Constructor{} : getConstructor(name);
    if (!constructor) {
        return plain;
    }
    plain->ptr = NULLPTR;
    plain.reset();
    // Anything but an action is released here, which ends the handle.
    return std::dynamic_pointer_cast<NodeAction>(constructor(handle));
}

} // namespace Pontrel
