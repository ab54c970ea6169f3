/*
 * Turns an HTML stream into a libxml2 tree, answers XPath look-ups on it, edits it and serialises
 * it again. The parser pulls its data through two callbacks that share a small context on the
 * stack; the context tells a failed read from a normal end, and that decides whether the tree is
 * kept. Look-ups on an object share one XPath context, built on first use. The static helpers get
 * the context and log channel as arguments, so they also serve trees that no HTMLDocument owns.
 */
#include "Keldar/Data/XML/HTMLDocument.h"

#include "Ostrum/AutoFree.h"
#include "Ostrum/Debug/Channel.h"

#include <libxml/HTMLparser.h>
#include <libxml/HTMLtree.h>
#include <libxml/xmlerror.h>
#include <libxml/xmlIO.h>

#include <istream>

namespace {

const char* const kHTMLDocumentChannel = "HTMLDocument";

// The parse's own reference to the stream, and whether a read failed (as
// opposed to reaching the end of the data).
struct HTMLDocumentReadContext {
    InputStreamPtr stream;
    bool failed = false;
};

// Reading past the end sets both failbit and eofbit, which is a normal last read. A failbit
// without eofbit, or a badbit in any case, counts as an error.
bool htmlDocumentStreamFailed(const std::istream& in)
{
    return in.bad() || (in.fail() && !in.eof());
}

// Follows the libxml2 read callback contract: a byte count, 0 at the end, -1 on error. With 10
// bytes left and a length of 4000, the read hits the end and the call returns 10; the next call
// sees eof and returns 0.
int htmlDocumentReadStream(void* context, char* buffer, int length)
{
    auto* read = static_cast<HTMLDocumentReadContext*>(context);
    if (!read->stream) {
        read->failed = true;
        return -1;
    }
    std::istream& in = read->stream->get();
    if (htmlDocumentStreamFailed(in)) {
        read->failed = true;
        return -1;
    }
    if (in.eof()) {
        return 0;
    }
    in.read(buffer, length);
    if (htmlDocumentStreamFailed(in)) {
        read->failed = true;
        return -1;
    }
    return static_cast<int>(in.gcount());
}

int htmlDocumentCloseStream(void* context)
{
    // Drops only this parse's reference; a stream the caller still holds lives on.
    static_cast<HTMLDocumentReadContext*>(context)->stream.reset();
    return 0;
}

// The copy comes from libxml2's allocator, so it must be released with xmlFree. It ends at the
// first zero byte of the text.
xmlChar* htmlDocumentLibraryString(const std::string& text)
{
    return xmlCharStrdup(text.c_str());
}

} // namespace

const std::string HTMLDocument::BODY_XPATH = "/html/body";
const std::string HTMLDocument::HEAD_XPATH = "/html/head";

HTMLDocument::HTMLDocument(const InputStreamPtr& stream)
{
    installSilentErrorHandler();
    createDocFromStream(stream);
}

HTMLDocument::~HTMLDocument()
{
    // Either pointer can be null: no page was kept, or no look-up was made. Freeing the document
    // also frees the nodes linked into it, so pointers handed out earlier end here.
    if (doc_ != nullptr) {
        xmlFreeDoc(doc_);
    }
    if (xpathContext_ != nullptr) {
        xmlXPathFreeContext(xpathContext_);
    }
}

void HTMLDocument::suppressContentParsingErrors(void*, xmlErrorPtr) {}

void HTMLDocument::installSilentErrorHandler()
{
    xmlSetStructuredErrorFunc(nullptr, &HTMLDocument::suppressContentParsingErrors);
}

int HTMLDocument::parseOptions()
{
    // Two enumerations of libxml2 that its HTML parser takes together.
    return int(HTML_PARSE_RECOVER) | int(XML_PARSE_HUGE);
}

void HTMLDocument::createDocFromStream(const InputStreamPtr& stream)
{
    // Replacing the tree would leave the XPath context and nodes already handed out pointing at
    // freed memory.
    if (doc_ != nullptr) {
        ZYR_ERROR(kHTMLDocumentChannel, "Tried to createDocFromStream but document isn't NULL");
        return;
    }
    if (!stream || !stream->good()) {
        ZYR_WARN(kHTMLDocumentChannel, "Sneaky attempt to read a NULL stream");
        return;
    }
    installSilentErrorHandler();
    // May live on the stack because htmlReadIO finishes with both callbacks before it returns.
    // Naming UTF-8 fixes the decoding instead of leaving it to a charset declared in the page.
    HTMLDocumentReadContext context{stream};
    xmlDocPtr doc = htmlReadIO(&htmlDocumentReadStream, &htmlDocumentCloseStream, &context, "", "UTF-8",
                               parseOptions());
    if (context.failed) {
        // Recover mode would keep the part before the failure as a page of
        // its own; written back, it would replace the whole notebook.
        ZYR_ERROR(kHTMLDocumentChannel, "Reading the HTML stream failed; the page is not kept");
        if (doc != nullptr) {
            xmlFreeDoc(doc);
        }
        return;
    }
    doc_ = doc;
}

void HTMLDocument::write(const OutputStreamPtr& stream) const
{
    if (!stream || !stream->good()) {
        ZYR_ERROR(kHTMLDocumentChannel, "Can't write to a bad stream");
        return;
    }
    // Without an encoder the buffer simply collects the output in memory, so the stream gets it in
    // a single write.
    xmlOutputBufferPtr buffer = xmlAllocOutputBuffer(nullptr);
    if (buffer == nullptr) {
        ZYR_ERROR(kHTMLDocumentChannel, "Unable to allocate output buffer");
        return;
    }
    if (doc_ != nullptr) {
        htmlDocContentDumpOutput(buffer, doc_, "UTF-8");
    }
    // Without a tree the size is 0 and the stream is not written to. The content pointer belongs
    // to the buffer, so the write must come before the close.
    const int size = xmlOutputBufferGetSize(buffer);
    if (size > 0) {
        stream->get().write(reinterpret_cast<const char*>(xmlOutputBufferGetContent(buffer)), size);
    }
    xmlOutputBufferClose(buffer);
}

xmlXPathObjectPtr HTMLDocument::evaluateXPath(xmlXPathContextPtr context, const std::string& xpath,
                                              const char* channel)
{
    xmlChar* expression = htmlDocumentLibraryString(xpath);
    // A null context takes the same path as an invalid expression: a null result and a log entry.
    xmlXPathObjectPtr result = context != nullptr ? xmlXPathEvalExpression(expression, context) : nullptr;
    xmlFree(expression);
    if (result == nullptr) {
        ZYR_ERROR(channel, "getNodesForXPath - Unable to evaluate XPath {0}", xpath);
    }
    return result;
}

xmlNodePtr HTMLDocument::firstNodeOf(xmlXPathObjectPtr result)
{
    // The type is tested first because an expression such as count(//p) yields a number and no
    // node set. A node set without matches may have a null nodesetval or a nodeNr of 0.
    if (result != nullptr && result->type == XPATH_NODESET && result->nodesetval != nullptr &&
        result->nodesetval->nodeNr > 0) {
        return result->nodesetval->nodeTab[0];
    }
    return nullptr;
}

void HTMLDocument::removeFoundNode(xmlNodePtr node, const std::string& xpath, const char* channel)
{
    if (node == nullptr) {
        ZYR_DEBUG(channel, "removeNode - No node to delete at XPath {0}", xpath);
        return;
    }
    ZYR_DEBUG(channel, "removeNode - removing node at XPath {0}", xpath);
    // xmlFreeNode does not detach the node, so without the unlink its parent and siblings would
    // point at freed memory. Its children are freed with it, and pointers to them become invalid.
    xmlUnlinkNode(node);
    xmlFreeNode(node);
}

xmlXPathObjectPtr HTMLDocument::getNodesForXPath(const std::string& xpath)
{
    if (xpathContext_ == nullptr) {
        xpathContext_ = xmlXPathNewContext(doc_);
        // Relative expressions start at the document, as absolute ones do.
        if (xpathContext_ != nullptr) {
            xpathContext_->node = reinterpret_cast<xmlNodePtr>(doc_);
        }
    }
    const AutoFree<_xmlXPathObject> result(evaluateXPath(xpathContext_, xpath, kHTMLDocumentChannel));
    if (firstNodeOf(result.get()) == nullptr) {
        return nullptr;
    }
    // The evaluated result is freed on return, so the caller gets a copy. The copy has its own
    // list but refers to the same nodes of the tree.
    return xmlXPathObjectCopy(result.get());
}

xmlNodePtr HTMLDocument::getFirstNodeForXPath(const std::string& xpath)
{
    // Only the result object is freed here; the element or attribute returned stays valid because
    // the tree owns it.
    const AutoFree<_xmlXPathObject> result(getNodesForXPath(xpath));
    return firstNodeOf(result.get());
}

void HTMLDocument::removeNode(const std::string& xpath)
{
    removeFoundNode(getFirstNodeForXPath(xpath), xpath, kHTMLDocumentChannel);
}

xmlNodePtr HTMLDocument::createNode(const std::string& name)
{
    xmlChar* libraryName = htmlDocumentLibraryString(name);
    // xmlNewNode copies the name, so the temporary string can be freed at once. Until the node is
    // linked into a tree, the caller must free it if it is not used.
    xmlNodePtr node = xmlNewNode(nullptr, libraryName);
    xmlFree(libraryName);
    return node;
}

void HTMLDocument::addAttributeToNode(xmlNodePtr node, const std::string& name, const std::string& value)
{
    xmlChar* libraryName = htmlDocumentLibraryString(name);
    xmlChar* libraryValue = htmlDocumentLibraryString(value);
    // xmlNewProp does not look for an attribute of the same name, so a second call with one name
    // adds a duplicate.
    xmlNewProp(node, libraryName, libraryValue);
    xmlFree(libraryName);
    xmlFree(libraryValue);
}

void HTMLDocument::addContentToNode(xmlNodePtr node, const std::string& text)
{
    xmlChar* libraryText = htmlDocumentLibraryString(text);
    // Appends to content already there. The text is taken as raw characters: an ampersand or angle
    // bracket is not parsed as markup.
    xmlNodeAddContent(node, libraryText);
    xmlFree(libraryText);
}
