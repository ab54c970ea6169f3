#pragma once
// The bridge's start: builds ApplicationServices before anything else of
// the program runs.

namespace Pontrel {

struct InteropInit {
    static void load();
};

} // namespace Pontrel
