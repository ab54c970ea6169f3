#pragma once
// HTMLDocument: one HTML page held as a libxml2 HTML tree, read from an
// InputStream (decrypted by the stream's key type), edited through XPath
// look-ups and element insertion, and written back to an OutputStream.
// Nothing reaches a file until write() is called.
//
// Parsing repairs malformed markup, and parse errors are silenced. A page
// whose stream fails part-way (a read or decryption error, not a clean end)
// is logged and not kept: the object then has no tree, look-ups answer null
// and write() writes nothing, so a truncated page is never written back.
//
// Nodes handed out belong to the tree; the XPath result of
// getNodesForXPath belongs to the caller (xmlXPathFreeObject). One thread at
// a time; no lock.

#include "Keldar/Security/InputStream.h"
#include "Keldar/Security/OutputStream.h"

#include <boost/noncopyable.hpp>

#include <libxml/tree.h>
#include <libxml/xpath.h>

#include <string>

class HTMLDocument : private boost::noncopyable {
public:
    static const std::string BODY_XPATH;
    static const std::string HEAD_XPATH;

    // Installs the silent error handler, then parses the stream.
    explicit HTMLDocument(const InputStreamPtr& stream);
    virtual ~HTMLDocument();

    // Parses the stream into the tree; logs and keeps the existing tree when
    // there is one.
    void createDocFromStream(const InputStreamPtr& stream);
    // The whole tree, formatted, in one write to the stream; the stream is
    // neither flushed nor closed.
    void write(const OutputStreamPtr& stream) const;

    // A copy of the result when it holds at least one node, else null.
    xmlXPathObjectPtr getNodesForXPath(const std::string& xpath);
    // The first match in document order, or null.
    xmlNodePtr getFirstNodeForXPath(const std::string& xpath);
    // Unlinks and frees the first match only.
    void removeNode(const std::string& xpath);
    // A new element without namespace, not yet in any tree.
    xmlNodePtr createNode(const std::string& name);
    void addAttributeToNode(xmlNodePtr node, const std::string& name, const std::string& value);
    void addContentToNode(xmlNodePtr node, const std::string& text);

    // Whether a page was read; false after a null, bad or failed stream.
    bool hasDocument() const { return doc_ != nullptr; }

    // The do-nothing structured error handler of every parse.
    static void suppressContentParsingErrors(void* context, xmlErrorPtr error);
    // libxml2 keeps the error handler per thread, so it is installed before
    // every parse.
    static void installSilentErrorHandler();
    // The parse options of every page: repair markup, and no cap on the
    // length of one text node (embedded annotations are one long Base64
    // text).
    static int parseOptions();

    // The pieces shared with the file-level queries, which log on their own
    // channel. The evaluated result (the caller frees it) or null, an
    // invalid expression logged as an ERROR.
    static xmlXPathObjectPtr evaluateXPath(xmlXPathContextPtr context, const std::string& xpath, const char* channel);
    // The first node of a node-set result, or null.
    static xmlNodePtr firstNodeOf(xmlXPathObjectPtr result);
    // Unlinks and frees the node found for the expression (null: logs that
    // there was none).
    static void removeFoundNode(xmlNodePtr node, const std::string& xpath, const char* channel);

private:
    xmlDocPtr doc_ = nullptr;
    xmlXPathContextPtr xpathContext_ = nullptr;
};
