#include "Pontrel/helpers/Strings.h"

#include <cstdlib>
#include <cstring>
#include <string.h>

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

SecretText::~SecretText()
{
    // Every byte the buffer owns, not only the text's.
    text_.resize(text_.capacity());
    explicit_bzero(text_.data(), text_.size());
}

std::unique_ptr<SecretText> secretFromCStrAndFree(char* text)
{
    if (text == nullptr) {
        return std::make_unique<SecretText>();
    }
    auto secret = std::make_unique<SecretText>(std::string(text));
    explicit_bzero(text, std::strlen(text));
    std::free(text);
    return secret;
}

} // namespace Pontrel
