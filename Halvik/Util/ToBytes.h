#pragma once
// Text to a byte buffer made by the process's bytes factory. Any thread.

#include "Halvik/Util/Bytes.h"

#include <string>

namespace Halvik {

// The text's UTF-8 bytes.
BytesPtr toBytes(const std::string& text);

} // namespace Halvik
