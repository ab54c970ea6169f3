#pragma once
// The place in the user interface that asks for a node's actions; the C
// interface passes it as an int. Values without a name here behave like
// ItemDetails.

#include <cstdint>

enum class LogicalUserInterfaceElement : std::int32_t {
    // The action list of a node item (key handling, the preview view).
    ItemActionList = 0,
    // No caller asks with these three or with ItemPreview; the manager
    // still answers them.
    ItemDetails = 1,
    ItemToolbar = 2,
    ItemContextMenu = 3,
    // The menu of a node item.
    ItemMenu = 4,
    ItemPreview = 5,
};
