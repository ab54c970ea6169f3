#pragma once
// SafeFileName: the one rule that turns a name from outside (a server title,
// an attachment name in a mail file) into one path component of this file
// system. "/", NUL, the other control characters, DEL and ":" become "_";
// "", "." and ".." become "_"; the result is cut to 255 bytes on a UTF-8
// character boundary. The rule is idempotent: a safe name maps to itself.
// Pure functions; any thread may call.

#include <cstddef>
#include <map>
#include <string>

namespace Halvik::SafeFileName {

// The longest file name, in bytes, that the file systems here accept.
inline constexpr std::size_t maxFileNameBytes = 255;

// The character sequences that may not appear in a file name and what
// replaces each, in byte-wise key order.
const std::map<std::string, std::string>& illegalCharacterMapping();

// Every illegal sequence replaced; nothing cut.
std::string mapIllegalCharacters(std::string text);

// The name reduced to one safe path component.
std::string makeSafeFileName(const std::string& name);

// The text cut to at most maxBytes bytes without splitting a UTF-8 sequence.
std::string truncateUtf8(const std::string& text, std::size_t maxBytes);

// "", "." or "..": names that are no file of a folder.
bool isSpecialName(const std::string& name);

// Whether folder + "/" + name names an entry directly inside the folder: the
// name is neither special nor holds "/" or NUL.
bool isOneComponent(const std::string& name);

} // namespace Halvik::SafeFileName
