#pragma once
// Hex: byte buffers to and from hexadecimal text (two lower-case digits per
// byte when writing, either case when reading). Any thread.

#include "Halvik/Util/Bytes.h"

#include <string>

namespace Halvik {

class Hex {
public:
    Hex() = delete;
    static std::string encode(const Bytes& bytes);
    // Made by the process's bytes factory; empty for malformed text.
    static BytesPtr decode(const std::string& text);
};

} // namespace Halvik
