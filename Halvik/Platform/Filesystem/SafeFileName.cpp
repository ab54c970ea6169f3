#include "Halvik/Platform/Filesystem/SafeFileName.h"

namespace Halvik::SafeFileName {

namespace {

const std::string replacement = "_";

void replaceAll(std::string& text, const std::string& from, const std::string& to)
{
    for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
        text.replace(at, from.size(), to);
    }
}

} // namespace

const std::map<std::string, std::string>& illegalCharacterMapping()
{
    // The separator and NUL cannot be in a name; control characters and ":"
    // break other programs and file systems that the copies travel to.
    static const std::map<std::string, std::string> mapping = [] {
        std::map<std::string, std::string> m;
        for (int c = 0; c < 0x20; ++c) {
            m.emplace(std::string(1, static_cast<char>(c)), replacement);
        }
        m.emplace("\x7f", replacement);
        m.emplace("/", replacement);
        m.emplace(":", replacement);
        return m;
    }();
    return mapping;
}

std::string mapIllegalCharacters(std::string text)
{
    for (const auto& [illegal, legal] : illegalCharacterMapping()) {
        replaceAll(text, illegal, legal);
    }
    return text;
}

std::string makeSafeFileName(const std::string& name)
{
    std::string safe = truncateUtf8(mapIllegalCharacters(name), maxFileNameBytes);
    return isSpecialName(safe) ? replacement : safe;
}

std::string truncateUtf8(const std::string& text, std::size_t maxBytes)
{
    if (text.size() <= maxBytes) {
        return text;
    }
    std::size_t end = maxBytes;
    // Step back over continuation bytes to the start of the cut character.
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) {
        --end;
    }
    return text.substr(0, end);
}

bool isSpecialName(const std::string& name)
{
    return name.empty() || name == "." || name == "..";
}

bool isOneComponent(const std::string& name)
{
    return !isSpecialName(name) && name.find('/') == std::string::npos && name.find('\0') == std::string::npos;
}

} // namespace Halvik::SafeFileName
