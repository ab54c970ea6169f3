#pragma once
// Helpers of the notebook tests: pages written to files through the
// storage gateway, and a page's element structure as text, so tests compare
// what the parser sees rather than serialised bytes.

#include "Keldar/Data/LocalStorage.h"
#include "Keldar/Data/XML/HTMLDocument.h"
#include "Keldar/Data/XML/XMLBytes.h"
#include "Ostrum/Debug/Channel.h"
#include "Ostrum/Debug/ChannelContainer.h"

#include <boost/optional/optional.hpp>

#include <boost/filesystem/path.hpp>

#include <ostream>
#include <string>
#include <vector>

namespace boost {
// Annotation bytes in test failures, as hexadecimal (the first 32 bytes).
inline void PrintTo(const boost::optional<XMLBytes>& bytes, std::ostream* out)
{
    if (!bytes) {
        *out << "--";
        return;
    }
    *out << bytes->size() << " bytes:";
    static const char* const digits = "0123456789abcdef";
    for (std::size_t i = 0; i < bytes->size() && i < 32; ++i) {
        *out << ' ' << digits[(*bytes)[i] >> 4] << digits[(*bytes)[i] & 15];
    }
}
} // namespace boost

namespace VelmorTest {

// Shows the DEBUG lines of the notebook channels, which the tests read.
inline void showNotebookDebugLines()
{
    for (const char* channel : {"HTMLDocument", "NotebookHTML", "SimpleXMLProcessor", "AnnotationSpecifier",
                                "DocumentAnnotationManager", "NotebookNodeData"}) {
        Zyr::ChannelContainer::GetChannel(channel)->SetThreshold(Zyr::Channel::DEBUG);
    }
}

inline void writeStoredFile(const boost::filesystem::path& path, const std::string& bytes,
                            Zyr::Crypto::KeyType keyType = Zyr::Crypto::KeyType::Unencrypted)
{
    LocalStorage().openWrite(path, keyType, path, LocalStorage::Truncate,
                             [&](OutputStreamPtr out) { out->get().write(bytes.data(), bytes.size()); });
}

inline std::string readStoredFile(const boost::filesystem::path& path,
                                  Zyr::Crypto::KeyType keyType = Zyr::Crypto::KeyType::Unencrypted)
{
    return LocalStorage().openRead(path, keyType)->readToString();
}

inline InputStreamPtr streamOf(const boost::filesystem::path& path, const std::string& bytes)
{
    writeStoredFile(path, bytes);
    return LocalStorage().openRead(path, Zyr::Crypto::KeyType::Unencrypted);
}

// The element children of the node, each as its name, with "#id" when it
// has an id, "@name=content" for a meta element, and "=text" for the
// leading text of a style or script element.
inline std::vector<std::string> elementChildren(xmlNodePtr node)
{
    std::vector<std::string> names;
    if (node == nullptr) {
        return names;
    }
    for (xmlNodePtr child = node->children; child != nullptr; child = child->next) {
        if (child->type != XML_ELEMENT_NODE) {
            continue;
        }
        std::string text = reinterpret_cast<const char*>(child->name);
        auto attribute = [child](const char* name) {
            xmlChar* value = xmlGetProp(child, BAD_CAST name);
            std::string result = value != nullptr ? reinterpret_cast<const char*>(value) : "";
            xmlFree(value);
            return result;
        };
        if (!attribute("id").empty()) {
            text += "#" + attribute("id");
        }
        if (text == "meta") {
            text += "@" + attribute("name") + "=" + attribute("content");
        }
        if ((text.rfind("style", 0) == 0 || text.rfind("script", 0) == 0)) {
            text += "=";
            if (child->children != nullptr && child->children->content != nullptr) {
                text += reinterpret_cast<const char*>(child->children->content);
            }
        }
        names.push_back(text);
    }
    return names;
}

inline std::vector<std::string> elementChildren(HTMLDocument& page, const std::string& xpath)
{
    return elementChildren(page.getFirstNodeForXPath(xpath));
}

} // namespace VelmorTest
