#pragma once
// Digester: a running digest or HMAC. Single use: feed it with update,
// then take the result once with digest(); a digester belongs to the one
// caller that made it (nothing is locked).

#include "Halvik/Util/Bytes.h"

#include <memory>
#include <string>

namespace Halvik {

class Digester {
public:
    virtual ~Digester() = default;
    virtual void update(const Bytes& bytes) = 0;
    virtual BytesPtr digest() = 0;

    // Feeds the text's UTF-8 bytes.
    void update(const std::string& text);
};

using DigesterPtr = std::shared_ptr<Digester>;

} // namespace Halvik
