#pragma once
// One wrapper class of the factory's name table: its type and the callable
// that wraps a handle in a new wrapper of it.

#include "Pontrel/helpers/BasePtrWrapper.h"

#include <functional>
#include <memory>
#include <typeindex>

namespace Pontrel {

struct WrapperInfo {
    using Constructor = std::function<std::shared_ptr<BasePtrWrapper>(Handle)>;

    std::type_index type;
    Constructor constructor;
};

} // namespace Pontrel
