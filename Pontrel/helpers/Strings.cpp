#include "Pontrel/helpers/Strings.h"

#include <cstdlib>

namespace Pontrel {

std::string fromCStrAndFree(const char* text)
{
    if (text == nullptr) {
        return {};
    }
    std::string result(text);
    std::free(const_cast<char*>(text));
    return result;
}

std::vector<char> cstr(const std::string& text)
{
    std::vector<char> bytes(text.begin(), text.end());
    bytes.push_back('\0');
    return bytes;
}

} // namespace Pontrel
