#pragma once
// NotebookHTML: a notebook page brought to the current notebook format. A
// notebook carries three elements of the program's: the annotation-version
// stamp and the stylesheet as the last children of the head, and the
// annotations (Base64 text) as the last child of the body. Changes the tree
// only; the caller writes it with write(). One thread at a time.

#include "Keldar/Data/XML/HTMLDocument.h"
#include "Keldar/Data/XML/XMLBytes.h"

#include <boost/optional/optional.hpp>

class NotebookHTML : public HTMLDocument {
public:
    static const std::string VERSION_XPATH;
    // The body's annotation element.
    static const std::string ANNOTATIONS_XPATH;
    // The annotation version of pages whose annotations are embedded.
    static const std::string CURRENT_VERSION;
    // The head's first style element, the program's stylesheet.
    static const std::string NOTEBOOK_STYLE_XPATH;

    using HTMLDocument::HTMLDocument;
    ~NotebookHTML() override;

    // Stamps the version, renews the stylesheet and replaces the annotation
    // element (no text for unset or empty annotations). Answers whether the
    // annotation element was written: false for a page without a head or a
    // body, whose annotations therefore live elsewhere still. A stylesheet
    // that cannot be read throws LocalStorage::FileOpenError with the head
    // already changed.
    bool writeNotebookAnnotations(boost::optional<XMLBytes> annotations);
    void createOrReplaceNotebookMetaTag(xmlNodePtr head);
    void createOrReplaceNotebookStyleTag(xmlNodePtr head);
    void createOrReplaceNotebookAnnotationsNode(xmlNodePtr body, boost::optional<XMLBytes> annotations);

    // The whole resource "notebook.css" of the application's resource
    // folder, read unencrypted.
    static std::string readNotebookStyleSheet();
    // A new "style" element of type text/css holding that resource, in no
    // tree yet.
    static xmlNodePtr makeNotebookStyleElement();
};
