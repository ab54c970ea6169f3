#pragma once
// The value of one hexadecimal digit, shared by the parsers of escapes and
// identifiers: the utility library's, under the core's name.

#include "Halvik/Util/HexDigit.h"

namespace Zyr {

// 0 to 15 for "0"-"9", "a"-"f" and "A"-"F"; -1 for any other character.
using Halvik::hexDigitValue;

} // namespace Zyr
