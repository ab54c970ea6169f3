#pragma once
// The user interface's texts by key: the text of the key in the program's
// strings table, in the user's language with the core's fall-back, else the
// key itself. Any thread.

#include <string>

namespace Pontrel {

std::string localized(const std::string& key);
std::string NSLocalizedString(const std::string& key);

} // namespace Pontrel
