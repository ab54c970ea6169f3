#pragma once
// Small helpers on optional values.

#include <optional>

namespace Halvik {

template <class T>
constexpr bool isNil(const std::optional<T>& value)
{
    return !value.has_value();
}

} // namespace Halvik
