/*
 * Answers XPath questions about stored HTML files and replaces the stylesheet of a notebook. A
 * query loads the file in full, parses it, builds an XPath context, takes the first match and
 * copies its text out before the tree is freed. The restyling goes through the same loading and
 * look-up, then serialises the tree and hands it to LocalStorage for the replacement. The one
 * piece of shared state is the installed processor, which is reached under a mutex and, when set,
 * takes over the restyling.
 */
#include "Keldar/Data/XML/SimpleXMLProcessor.h"

#include "Keldar/Data/LocalStorage.h"
#include "Keldar/Data/XML/HTMLDocument.h"
#include "Keldar/Data/XML/NotebookHTML.h"
#include "Ostrum/AutoFree.h"
#include "Ostrum/Debug/Channel.h"
#include "Ostrum/base64.h"

#include <boost/filesystem/operations.hpp>

#include <libxml/HTMLparser.h>
#include <libxml/HTMLtree.h>

#include <memory>
#include <mutex>
#include <stdexcept>
#include <vector>

namespace {

const char* const kSimpleXMLProcessorChannel = "SimpleXMLProcessor";
const std::string kSimpleXMLHeadXPath = "/html/head";

// A local static is built on first use, so it is ready even for a call made during static
// initialisation.
std::mutex& simpleXMLProcessorMutex()
{
    static std::mutex mutex;
    return mutex;
}

// Hands out a reference to the shared pointer itself, so callers must hold the mutex while they
// read or assign it.
boost::shared_ptr<SimpleXMLProcessor>& installedSimpleXMLProcessor()
{
    static boost::shared_ptr<SimpleXMLProcessor> processor;
    return processor;
}

// The whole file parsed, or null when it cannot be opened, read in full or
// parsed. A missing file throws before the guard.
xmlDocPtr getHTMLDocumentForRead(const boost::filesystem::path& path, Zyr::Crypto::KeyType keyType)
{
    const boost::uintmax_t size = boost::filesystem::file_size(path);
    try {
        const InputStreamPtr stream = LocalStorage().openRead(path, keyType);
        std::vector<char> buffer(static_cast<std::size_t>(size));
        std::istream& in = stream->get();
        in.read(buffer.data(), static_cast<std::streamsize>(buffer.size()));
        // The stream must deliver exactly as many bytes as the file has. If the file has 1000 and
        // the stream gives 900, gcount is 900 and the page is refused.
        if (in.bad() || static_cast<boost::uintmax_t>(in.gcount()) != size) {
            // A page cut short parses as a page of its own.
            throw std::runtime_error("Short read of the HTML document");
        }
        HTMLDocument::installSilentErrorHandler();
        return htmlReadMemory(buffer.data(), static_cast<int>(buffer.size()), "", nullptr,
                              HTMLDocument::parseOptions());
    } catch (...) {
        // Failures to open and short reads both end here as a null result, so callers test one
        // thing. A parser that gives no tree returns null above without this entry.
        ZYR_ERROR(kSimpleXMLProcessorChannel, "Could not open HTML document at path: {0}", path.string());
        return nullptr;
    }
}

// A context for the tree whose relative expressions start at the document.
xmlXPathContextPtr simpleXMLNewContext(xmlDocPtr doc)
{
    // libxml2 also makes a context for a null document, so a context is no proof that the file was
    // parsed.
    xmlXPathContextPtr context = xmlXPathNewContext(doc);
    if (context != nullptr) {
        context->node = reinterpret_cast<xmlNodePtr>(doc);
    }
    return context;
}

xmlNodePtr simpleXMLFirstNodeForXPath(const std::string& xpath, xmlXPathContextPtr context)
{
    // Frees the result object on return; the node belongs to the document and is valid as long as
    // the document is.
    const AutoFree<_xmlXPathObject> result(HTMLDocument::evaluateXPath(context, xpath, kSimpleXMLProcessorChannel));
    return HTMLDocument::firstNodeOf(result.get());
}

void simpleXMLRemoveNode(const std::string& xpath, xmlXPathContextPtr context)
{
    HTMLDocument::removeFoundNode(simpleXMLFirstNodeForXPath(xpath, context), xpath, kSimpleXMLProcessorChannel);
}

void simpleXMLCreateOrReplaceNotebookStyleTag(xmlNodePtr head, xmlXPathContextPtr context)
{
    ZYR_DEBUG(kSimpleXMLProcessorChannel, "*** createOrReplaceNotebookStyleTag");
    // The old style goes before the new one is made. If the stylesheet cannot be read, only this
    // tree in memory has changed and the file is as before.
    simpleXMLRemoveNode(NotebookHTML::NOTEBOOK_STYLE_XPATH, context);
    xmlAddChild(head, NotebookHTML::makeNotebookStyleElement());
}

void writeCSSToNotebook(Zyr::Crypto::KeyType keyType, const boost::filesystem::path& path)
{
    ZYR_DEBUG(kSimpleXMLProcessorChannel, "*** writeCSStoNotebookFile");
    // Declared before the context, so the context is freed first and the document it refers to
    // afterwards.
    const AutoFree<_xmlDoc> doc(getHTMLDocumentForRead(path, keyType));
    const AutoFree<_xmlXPathContext> context(simpleXMLNewContext(doc.get()));
    if (!context) {
        ZYR_ERROR(kSimpleXMLProcessorChannel, "writeCSStoNotebookFile - Unable to create XPath context for path {0}",
                  path.string());
        return;
    }
    // The document is tested here because the context exists without it. A file that could not be
    // parsed is therefore also logged as having no head.
    xmlNodePtr head = doc ? simpleXMLFirstNodeForXPath(kSimpleXMLHeadXPath, context.get()) : nullptr;
    if (head == nullptr) {
        ZYR_ERROR(kSimpleXMLProcessorChannel, "writeCSStoNotebookFile - No node for XPath {0}", kSimpleXMLHeadXPath);
        return;
    }
    simpleXMLCreateOrReplaceNotebookStyleTag(head, context.get());

    xmlChar* html = nullptr;
    int length = 0;
    htmlDocDumpMemory(doc.get(), &html, &length);
    // Frees the dump even when the write throws. The lambda below captures only the raw pointer,
    // so this owner must outlive the write. The small wrapper is needed because xmlFree takes a
    // void pointer.
    const std::unique_ptr<xmlChar, void (*)(xmlChar*)> htmlOwner(html, [](xmlChar* p) { xmlFree(p); });
    // Written to a new temporary file and renamed over the notebook (which
    // was just read, so its folder exists): a failure leaves it as it was.
    LocalStorage().openWrite(LocalStorage::makeTempPath(), keyType, path, LocalStorage::CreateNew,
                             [html, length](OutputStreamPtr out) {
                                 out->get().write(reinterpret_cast<const char*>(html), length);
                             });
}

} // namespace

SimpleXMLProcessor::~SimpleXMLProcessor() = default;

boost::optional<std::string> SimpleXMLProcessor::stringForQuery(const boost::filesystem::path& path,
                                                                Zyr::Crypto::KeyType keyType, const std::string& xpath)
{
    const AutoFree<_xmlDoc> doc(getHTMLDocumentForRead(path, keyType));
    if (!doc) {
        ZYR_ERROR(kSimpleXMLProcessorChannel, "stringForQuery - Unable to parse HTML data at path {0}",
                  path.string());
        return boost::none;
    }
    const AutoFree<_xmlXPathContext> context(simpleXMLNewContext(doc.get()));
    if (!context) {
        ZYR_ERROR(kSimpleXMLProcessorChannel, "stringForQuery - Unable to create XPath context for path {0}",
                  path.string());
        return boost::none;
    }
    xmlNodePtr node = simpleXMLFirstNodeForXPath(xpath, context.get());
    if (node == nullptr) {
        ZYR_DEBUG(kSimpleXMLProcessorChannel, "stringForQuery - Couldn't get the first node for XPath {0}", xpath);
        return boost::none;
    }
    // Works for attributes as well: libxml2 gives attribute and element nodes the same leading
    // fields, and the value of an attribute is its text child. A query ending in /@content on
    // content="2" gives "2".
    xmlNodePtr child = node->children;
    if (child == nullptr) {
        ZYR_DEBUG(kSimpleXMLProcessorChannel, "stringForQuery - No content for node found at XPath {0}", xpath);
        return boost::none;
    }
    // An element as first child has no content of its own. For a p holding x and then a b element
    // the answer is "x"; if the b comes first the answer is unset, even when text follows it.
    if (child->content == nullptr) {
        ZYR_DEBUG(kSimpleXMLProcessorChannel, "Couldn't get content subnode for node found at XPath {0}", xpath);
        return boost::none;
    }
    const std::string content(reinterpret_cast<const char*>(child->content));
    if (content.empty()) {
        return boost::none;
    }
    return content;
}

boost::optional<XMLBytes> SimpleXMLProcessor::bytesForQuery(const boost::filesystem::path& path,
                                                            Zyr::Crypto::KeyType keyType, const std::string& xpath)
{
    // The text AAECAwQF, for example, decodes to the six bytes 0 to 5. Missing and empty text are
    // both unset, so decoding starts from at least one character.
    const boost::optional<std::string> text = stringForQuery(path, keyType, xpath);
    if (!text) {
        ZYR_DEBUG(kSimpleXMLProcessorChannel, "bytesForQuery - No content found for {0}", xpath);
        return boost::none;
    }
    const std::string decoded = base64_decode(*text);
    return XMLBytes(decoded.begin(), decoded.end());
}

void SimpleXMLProcessor::writeCSStoNotebookFile(Zyr::Crypto::KeyType keyType, const boost::filesystem::path& path)
{
    // The pointer is copied under the lock and called after it is released. The copy keeps the
    // processor alive if another thread replaces it, and the processor may itself call install
    // without a deadlock.
    boost::shared_ptr<SimpleXMLProcessor> installed;
    {
        std::lock_guard<std::mutex> lock(simpleXMLProcessorMutex());
        installed = installedSimpleXMLProcessor();
    }
    if (installed) {
        installed->writeCSS(keyType, path.string());
        return;
    }
    writeCSSToNotebook(keyType, path.string());
}

void SimpleXMLProcessor::install(const boost::shared_ptr<SimpleXMLProcessor>& processor)
{
    std::lock_guard<std::mutex> lock(simpleXMLProcessorMutex());
    // The processor replaced may be destroyed here while the mutex is held, so its destructor must
    // not call back into install or the restyling.
    installedSimpleXMLProcessor() = processor;
}
