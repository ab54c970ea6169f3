#pragma once
// BackNavigationResult: the engine's answer to a back press.

#include "Halvik/Platform/Json/JsonWrapper.h"

namespace Pontrel {

class BackNavigationResult : public Halvik::JsonWrapper {
public:
    BackNavigationResult() = default;
    explicit BackNavigationResult(Halvik::JsonObject json) : JsonWrapper(std::move(json)) {}

    bool masterDetailWasClosed() const { return getBool("masterDetailWasClosed").value_or(false); }
};

} // namespace Pontrel
