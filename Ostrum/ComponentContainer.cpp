#include "Ostrum/ComponentContainer.h"

#include <boost/make_shared.hpp>

namespace Zyr {

boost::shared_ptr<ComponentContainer> ComponentContainer::make()
{
    return boost::make_shared<ComponentContainer>();
}

ComponentContainer::~ComponentContainer() = default;

void ComponentContainer::put(const std::string& name, const boost::shared_ptr<Component>& component)
{
    components_.put(name, component);
}

std::vector<boost::shared_ptr<Component>> ComponentContainer::getAll() const
{
    return components_.getValues();
}

void ComponentContainer::shutdownAndClearAll()
{
    for (const auto& component : getAll()) {
        component->shutdown();
    }
    components_.clear();
}

} // namespace Zyr
