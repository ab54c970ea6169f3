#pragma once
// How a node was viewed, as a view notification carries it; the C interface
// passes the raw value. What each value means belongs to the subscribers
// (the audit log, the recent-items history).

#include <cstdint>

enum class NodeViewedAction : std::int32_t {
    View = 0,
    Email = 1,
    OpenIn = 2,
    EmailWarning = 3,
    OpenInWarning = 4,
};
