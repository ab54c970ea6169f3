#include "OSX/VelmorDocsOSX/PlatformOSX/Data/PropertyList.h"

#include <libxml/parser.h>
#include <libxml/tree.h>

#include <cstring>
#include <memory>

namespace {

bool isPlistElement(const xmlNode* node, const char* name)
{
    return node && node->type == XML_ELEMENT_NODE && std::strcmp(reinterpret_cast<const char*>(node->name), name) == 0;
}

const xmlNode* nextPlistElement(const xmlNode* node)
{
    while (node && node->type != XML_ELEMENT_NODE) {
        node = node->next;
    }
    return node;
}

std::string plistText(const xmlNode* node)
{
    std::unique_ptr<xmlChar, decltype(xmlFree)> content(xmlNodeGetContent(node), xmlFree);
    return content ? std::string(reinterpret_cast<const char*>(content.get())) : std::string();
}

} // namespace

namespace PropertyList {

std::map<std::string, std::string> readStrings(int fd, const std::string& name)
{
    std::map<std::string, std::string> values;
    const int options = XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING;
    std::unique_ptr<xmlDoc, decltype(&xmlFreeDoc)> document(xmlReadFd(fd, name.c_str(), nullptr, options),
                                                           xmlFreeDoc);
    if (!document) {
        return values;
    }
    const xmlNode* root = xmlDocGetRootElement(document.get());
    if (!isPlistElement(root, "plist")) {
        return values;
    }
    const xmlNode* dict = nextPlistElement(root->children);
    if (!isPlistElement(dict, "dict")) {
        return values;
    }
    for (const xmlNode* key = nextPlistElement(dict->children); key;) {
        const xmlNode* value = nextPlistElement(key->next);
        if (!isPlistElement(key, "key") || !value) {
            break;
        }
        if (isPlistElement(value, "string")) {
            values[plistText(key)] = plistText(value);
        }
        key = nextPlistElement(value->next);
    }
    return values;
}

} // namespace PropertyList
