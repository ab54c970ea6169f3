/*
 * Turns a list of node ids with cut flags into one JSON text and back. Both directions share the
 * token that runToken makes, so decode accepts only text written in the same run. Reading is all
 * or nothing: one bad entry discards the whole list. An id read from the text has to pass
 * parseNodeID before it reaches the core's reader.
 */
#include "OSX/VelmorDocsOSX/VelmorDocsOSX/Util/NodeItemPasteboardFormat.h"

#include "Ostrum/UUID.h"

#include <nlohmann/json.hpp>

#include <cctype>
#include <charconv>
#include <cstdint>

namespace {

const char* const kTokenKey = "token";
const char* const kNodesKey = "nodes";
const char* const kNodeIDKey = "nodeID";

bool isTypeName(const std::string& text)
{
    // The cast is needed because std::isalpha has undefined behaviour for negative values, which
    // bytes above 127 are where char is signed.
    if (text.empty() || !std::isalpha(static_cast<unsigned char>(text[0]))) {
        return false;
    }
    for (char c : text) {
        if (!std::isalnum(static_cast<unsigned char>(c))) {
            return false;
        }
    }
    return true;
}

} // namespace

namespace NodeItemPasteboardFormat {

const char* const kMimeType = "com.velmorlabs.osx.nodeitem";
const char* const kCutKey = "com.velmorlabs.osx.nodeitem.cut";

const std::string& runToken()
{
    static const std::string token = UUID::makeRandom().toString();
    return token;
}

NodeIDPtr parseNodeID(const std::string& text)
{
    // The first dash splits the text, so "ab-12-3" leaves "12-3" as the number part and the digit
    // loop refuses its second dash.
    const size_t dash = text.find('-');
    if (dash == std::string::npos || !isTypeName(text.substr(0, dash))) {
        return {};
    }
    const char* first = text.data() + dash + 1;
    const char* last = text.data() + text.size();
    if (first == last) {
        return {};
    }
    for (const char* c = first; c != last; ++c) {
        if (*c < '0' || *c > '9') {
            return {};
        }
    }
    // The number itself is not used; converting it refuses ids beyond 64 bits. For example,
    // 18446744073709551616 consists of digits only but sets an out-of-range error.
    std::uint64_t value = 0;
    const std::from_chars_result read = std::from_chars(first, last, value);
    if (read.ec != std::errc() || read.ptr != last) {
        return {};
    }
    // Exactly two tokens of the checked shape: the core's reader neither
    // asserts nor throws; an unknown type name comes back empty.
    return NodeID::constructFromFileNameString(text);
}

std::string encode(const std::vector<Entry>& entries)
{
    nlohmann::json nodes = nlohmann::json::array();
    for (const Entry& entry : entries) {
        // An entry without an id is left out, so the text can hold fewer nodes than the list
        // passed in.
        if (entry.id) {
            nodes.push_back({{kNodeIDKey, entry.id->toString()}, {kCutKey, entry.cut}});
        }
    }
    return nlohmann::json{{kTokenKey, runToken()}, {kNodesKey, std::move(nodes)}}.dump();
}

std::vector<Entry> decode(const std::string& value)
{
    // With exceptions turned off, a syntax error gives a discarded value, which is_object below
    // refuses like any other non-object.
    const nlohmann::json root = nlohmann::json::parse(value, nullptr, false);
    // A size of two with both names present rules out extra keys; the same test is made on each
    // node.
    if (!root.is_object() || root.size() != 2 || !root.contains(kTokenKey) || !root.contains(kNodesKey)) {
        return {};
    }
    const nlohmann::json& token = root[kTokenKey];
    const nlohmann::json& nodes = root[kNodesKey];
    if (!token.is_string() || token.get<std::string>() != runToken() || !nodes.is_array()) {
        return {};
    }
    std::vector<Entry> entries;
    for (const nlohmann::json& node : nodes) {
        if (!node.is_object() || node.size() != 2 || !node.contains(kNodeIDKey) || !node.contains(kCutKey)) {
            return {};
        }
        const nlohmann::json& id = node[kNodeIDKey];
        const nlohmann::json& cut = node[kCutKey];
        if (!id.is_string() || !cut.is_boolean()) {
            return {};
        }
        Entry entry;
        entry.id = parseNodeID(id.get<std::string>());
        if (!entry.id) {
            return {};
        }
        entry.cut = cut.get<bool>();
        entries.push_back(std::move(entry));
    }
    return entries;
}

} // namespace NodeItemPasteboardFormat
