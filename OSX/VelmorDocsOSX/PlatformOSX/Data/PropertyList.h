#pragma once
// PropertyList: reads the top-level dictionary of an XML property list
// (<plist><dict><key>..</key><string>..</string>...</dict></plist>) and
// keeps its text values; values of any other type are left out. The reader
// fetches nothing from the network and expands no external entity. Any
// thread may call it.

#include <map>
#include <string>

namespace PropertyList {

// The key/text pairs of the list open on the descriptor (read from its
// current position); empty when it is not a property list with a
// dictionary. `name` only labels the document.
std::map<std::string, std::string> readStrings(int fd, const std::string& name);

} // namespace PropertyList
