#pragma once
// The program's own clipboard and drag type for nodes: what it reads back to
// paste or drop them. Any program may write the clipboard, so the value is
// strict JSON and nothing more general is ever decoded:
//   {"token": <this run's random token>,
//    "nodes": [{"nodeID": "<type>-<digits>", "com.velmorlabs.osx.nodeitem.cut": <bool>}, ...]}
// Another run's token, a missing or extra key, a value of the wrong kind or
// an id that is not a known short type name, "-" and digits gives no nodes.
//
// Threads: any.

#include "Keldar/Data/NodeID.h"

#include <string>
#include <vector>

namespace NodeItemPasteboardFormat {

extern const char* const kMimeType;
extern const char* const kCutKey;

struct Entry {
    NodeIDPtr id;
    bool cut = false;
};

// The token of this run (a random UUID, made once).
const std::string& runToken();

std::string encode(const std::vector<Entry>& entries);
// The entries in written order; empty for anything this run did not write.
std::vector<Entry> decode(const std::string& value);

// The id of the text when it has exactly the written form and a known type.
NodeIDPtr parseNodeID(const std::string& text);

} // namespace NodeItemPasteboardFormat
