// Notebook HTML: a page read through the storage gateway into
// HTMLDocument, brought to the notebook format (version stamp and
// annotation element; the stylesheet needs the resource folder), written
// back, and asked the stored-file questions the program asks of notebooks.
#include "Keldar/Data/LocalStorage.h"
#include "Keldar/Data/XML/NotebookHTML.h"
#include "Keldar/Data/XML/SimpleXMLProcessor.h"
#include "TestSupport/Fuzz/FuzzTarget.h"

#include <boost/filesystem/fstream.hpp>

namespace {

// The same text as NotebookHTML::ANNOTATIONS_XPATH, spelled out again; the two must change
// together.
const std::string kHtmlFuzzAnnotationQuery = "/html/body/script[@id='velmorlabs-notebook-annotations']";
// Ends at the attribute, so the query follows the attribute case of stringForQuery, while the one
// above selects an element.
const std::string kHtmlFuzzVersionQuery = "/html/head/meta[@name='notebook-annotation-version']/@content";

// One fixed name: each input overwrites the page of the one before.
boost::filesystem::path htmlFuzzPage()
{
    return VelmorFuzz::scratchFolder() / "page.html";
}

} // namespace

std::vector<std::string> velmorFuzzSeeds()
{
    // In order: a plain page without notebook elements; a page that already has all three, so they
    // are replaced; a fragment with unclosed tags and annotation text outside the Base64 alphabet;
    // misnested tags with CDATA, a comment and an unknown entity; and UTF-8 bytes with a byte
    // order mark whose meta claims utf-16.
    return {"<html><head><title>t</title></head><body><ul><li>first</li><li>second</li></ul></body></html>",
            "<html><head><meta name=\"notebook-annotation-version\" content=\"2\"><style>p{}</style></head>"
            "<body><p>x</p><script id=\"velmorlabs-notebook-annotations\">AAECAwQF</script></body></html>",
            "<p>no head<table><tr><td>cell</table><script id=\"velmorlabs-notebook-annotations\">!!</script>",
            "<!DOCTYPE html><html><body><div><![CDATA[x]]><!-- c --><b><i>mis</b>nested</i>&amp;&#x41;&bogus;</div>",
            "\xef\xbb\xbf<html><head><meta charset=\"utf-16\"></head><body>caf\xc3\xa9</body></html>"};
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    {
        // The block closes the file, so the data is flushed before the page is opened for reading.
        boost::filesystem::ofstream out(htmlFuzzPage(), std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    const LocalStorage storage;
    {
        NotebookHTML page(storage.openRead(htmlFuzzPage(), Zyr::Crypto::KeyType::Unencrypted));
        // Null when nothing matches; otherwise the result is the caller's to free, while its nodes
        // stay with the page.
        if (xmlXPathObjectPtr all = page.getNodesForXPath("//*")) {
            xmlXPathFreeObject(all);
        }
        xmlNodePtr head = page.getFirstNodeForXPath(HTMLDocument::HEAD_XPATH);
        // Fetched before the head is edited and still valid afterwards, since the stamp step
        // touches only children of a head.
        xmlNodePtr body = page.getFirstNodeForXPath(HTMLDocument::BODY_XPATH);
        if (head != nullptr) {
            page.createOrReplaceNotebookMetaTag(head);
        }
        if (body != nullptr) {
            // These four bytes become the text AAEC/w==, which covers padding and a byte above
            // 127.
            page.createOrReplaceNotebookAnnotationsNode(body, XMLBytes{0, 1, 2, 0xff});
        }
        page.removeNode(NotebookHTML::NOTEBOOK_STYLE_XPATH);
        page.write(storage.openWrite(VelmorFuzz::scratchFolder() / "written.html", Zyr::Crypto::KeyType::Unencrypted,
                                     VelmorFuzz::scratchFolder() / "written.html", LocalStorage::Truncate));
    }
    // Both queries read the input page again, not written.html, so they see the markup before the
    // edits. Their answers are dropped: an unset result is as good as a found one.
    SimpleXMLProcessor::stringForQuery(htmlFuzzPage(), Zyr::Crypto::KeyType::Unencrypted, kHtmlFuzzVersionQuery);
    SimpleXMLProcessor::bytesForQuery(htmlFuzzPage(), Zyr::Crypto::KeyType::Unencrypted, kHtmlFuzzAnnotationQuery);
    return 0;
}
