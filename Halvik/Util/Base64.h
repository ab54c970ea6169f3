#pragma once
// Base64: byte buffers to and from Base64 text; encode breaks lines after
// every 76 characters. Any thread.

#include "Halvik/Util/Bytes.h"

#include <string>

namespace Halvik {

class Base64 {
public:
    Base64() = delete;
    static std::string encode(const Bytes& bytes);
    // Made by the process's bytes factory; empty when the text does not decode.
    static BytesPtr decode(const std::string& text);
};

} // namespace Halvik
