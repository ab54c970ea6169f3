#pragma once
// The payload of event dispatchers that carry nothing.

namespace Halvik {

struct NoParams {
    static const NoParams& instance()
    {
        static const NoParams value;
        return value;
    }
};

} // namespace Halvik
