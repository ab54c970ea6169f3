#pragma once
// The place in the user interface that asks for a node's actions; the C
// interface passes it as an int.

#include <cstdint>

enum class LogicalUserInterfaceElement : std::int32_t {
    // The action list of a node item (key handling, the preview view).
    ItemActionList = 0,
    // The menu of a node item.
    ItemMenu = 4,
};
