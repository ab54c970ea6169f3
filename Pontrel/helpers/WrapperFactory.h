#pragma once
// WrapperFactory: the shared factory of wrappers, by class and by the core
// class's unqualified name. Made once on first use; replaceable (tests).

#include "Pontrel/generated/Wrappers/BaseWrapperFactory.h"
#include "Pontrel/helpers/WrapperInfo.h"

#include <memory>
#include <string>

namespace Pontrel {

class WrapperFactory : public BaseWrapperFactory {
public:
    static WrapperFactory& instance();
    static void setInstance(std::shared_ptr<WrapperFactory> factory);

    // The constructor of the wrapper class of exactly that name, or an empty one.
    WrapperInfo::Constructor getConstructor(const std::string& name) const;

    // An ApplicationServices over the handle (nothing for NULLPTR).
    std::shared_ptr<Application> makeApplication(Handle handle) override;
    // The wrapper of the action's most derived class that has one.
    std::shared_ptr<NodeAction> makeNodeAction(Handle handle) override;
};

} // namespace Pontrel
