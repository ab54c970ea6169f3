/*
 * Renews the program's own elements in a notebook page, working only on the tree inherited from
 * HTMLDocument. Each of the three steps removes the first element its XPath finds and appends a
 * fresh one, so repeating the update on a page with one of each does not pile them up. The head is
 * finished before the body is looked up. The XPath constants must agree with the names and ids the
 * steps write, or the next update would not find the old elements.
 */
#include "Keldar/Data/XML/NotebookHTML.h"

#include "Keldar/Data/ContentTypes.h"
#include "Keldar/Data/LocalStorage.h"
#include "OSX/VelmorDocsOSX/PlatformOSX/Data/DataPaths.h"
#include "Ostrum/Debug/Channel.h"
#include "Ostrum/base64.h"

#include <iterator>

namespace {

const char* const kNotebookHTMLChannel = "NotebookHTML";

} // namespace

const std::string NotebookHTML::VERSION_XPATH = "/html/head/meta[@name='notebook-annotation-version']";
const std::string NotebookHTML::ANNOTATIONS_XPATH = "/html/body/script[@id='velmorlabs-notebook-annotations']";
const std::string NotebookHTML::CURRENT_VERSION = "2";
const std::string NotebookHTML::NOTEBOOK_STYLE_XPATH = "/html/head/style";

NotebookHTML::~NotebookHTML() = default;

std::string NotebookHTML::readNotebookStyleSheet()
{
    const InputStreamPtr css =
        LocalStorage().openRead(DataPaths::getBundlePath() / "notebook.css", Zyr::Crypto::KeyType::Unencrypted);
    return std::string(std::istreambuf_iterator<char>(css->get()), std::istreambuf_iterator<char>());
}

bool NotebookHTML::writeNotebookAnnotations(boost::optional<XMLBytes> annotations)
{
    ZYR_DEBUG(kNotebookHTMLChannel, "*** writeNotebookAnnotations");
    // The pointer stays valid through both head steps, since they remove children of a head and
    // not the head itself.
    xmlNodePtr head = getFirstNodeForXPath(HEAD_XPATH);
    if (head == nullptr) {
        ZYR_ERROR(kNotebookHTMLChannel, "writeNotebookAnnotations - No node for XPath {0}", HEAD_XPATH);
        return false;
    }
    createOrReplaceNotebookMetaTag(head);
    createOrReplaceNotebookStyleTag(head);
    xmlNodePtr body = getFirstNodeForXPath(BODY_XPATH);
    // At this point the head has already been changed, so false does not mean an untouched tree.
    if (body == nullptr) {
        ZYR_ERROR(kNotebookHTMLChannel, "writeNotebookAnnotations - No node for XPath {0}", BODY_XPATH);
        return false;
    }
    createOrReplaceNotebookAnnotationsNode(body, annotations);
    return true;
}

void NotebookHTML::createOrReplaceNotebookMetaTag(xmlNodePtr head)
{
    ZYR_DEBUG(kNotebookHTMLChannel, "*** createOrReplaceNotebookMetaTag");
    // A page stamped with content "1" loses that element and ends with a single one whose content
    // is "2".
    removeNode(VERSION_XPATH);
    xmlNodePtr meta = createNode("meta");
    addAttributeToNode(meta, "name", "notebook-annotation-version");
    addAttributeToNode(meta, "content", CURRENT_VERSION);
    xmlAddChild(head, meta);
}

void NotebookHTML::createOrReplaceNotebookStyleTag(xmlNodePtr head)
{
    ZYR_DEBUG(kNotebookHTMLChannel, "*** createOrReplaceNotebookStyleTag");
    // Matches by position, not by content: the first style directly under the head goes, whatever
    // it holds.
    removeNode(NOTEBOOK_STYLE_XPATH);
    xmlAddChild(head, makeNotebookStyleElement());
}

xmlNodePtr NotebookHTML::makeNotebookStyleElement()
{
    // Read before the element is created, so a failure to open the stylesheet throws with no
    // unattached node to free.
    const std::string css = readNotebookStyleSheet();
    xmlNodePtr style = xmlNewNode(nullptr, BAD_CAST "style");
    xmlNewProp(style, BAD_CAST "type", BAD_CAST ContentTypes::text_css.c_str());
    xmlNodeAddContent(style, BAD_CAST css.c_str());
    return style;
}

void NotebookHTML::createOrReplaceNotebookAnnotationsNode(xmlNodePtr body, boost::optional<XMLBytes> annotations)
{
    ZYR_DEBUG(kNotebookHTMLChannel, "*** createOrReplaceNotebookAnnotationsNode");
    removeNode(ANNOTATIONS_XPATH);
    xmlNodePtr script = createNode("script");
    addAttributeToNode(script, "id", "velmorlabs-notebook-annotations");
    addAttributeToNode(script, "type", ContentTypes::text_template);
    // The script element is added even without annotations; it then has no child, and a text query
    // on it finds nothing. Base64 turns 3 bytes into 4 characters and contains no angle bracket,
    // so the data cannot end the script element early.
    if (annotations && !annotations->empty()) {
        addContentToNode(script, base64_encode(annotations->data(), static_cast<std::uint32_t>(annotations->size())));
    }
    xmlAddChild(body, script);
}
