// The index-document form of Node: the document the search index stores for
// a node, written by createLuceneDocument and read by the constructor.
#include "Keldar/Data/Metadata.h"
#include "Keldar/Data/Node.h"
#include "Tarsik/LuceneDocReader.h"
#include "Tarsik/LuceneDocWriter.h"
#include "Tarsik/LuceneStreamReader.h"

#include <cctype>
#include <locale>

namespace {

// Character by character with the global locale.
std::string lowerCased(std::string text)
{
    // A default-constructed locale copies the global one in force at this moment, so a later
    // change of the global locale can change the result for the same text.
    const std::locale locale;
    for (char& c : text) {
        // The overload that takes a locale accepts a plain char, so bytes above 127 need no cast
        // to unsigned char, as the <cctype> version would.
        c = std::tolower(c, locale);
    }
    return text;
}

// Indexes the whole value as one term: a name "Annual Report" is found by exactly that text, not
// by "Annual" alone.
constexpr auto exact = Lucene::AbstractField::INDEX_NOT_ANALYZED;

} // namespace

// The identity comes from the caller; no field read here replaces it. The analyzed name and parsed
// content are not restored, because createLuceneDocument indexes them without storing their text.
// A field name must match the one used there, or the value is lost between writing and reading.
Node::Node(const NodeID& id, const LuceneDocReader& document, const boost::shared_ptr<Server>& server)
    : Node(id)
{
    server_ = server;
    document.read(FIELD_LUCENE_DOCUMENT_VERSION, luceneDocumentVersion_);
    metadata_.reset(new Metadata(document));
    document.read(L"name", title_);
    document.read(L"description", description_);
    document.read(L"channelPath", channelPath_);
    document.read(L"nodeType", nodeType_);
    document.read(L"contentType", contentType_);
    document.read(L"size", size_);
    document.read(FIELD_SYNC_TIME, syncTime_);
    document.read(FIELD_ADDED_TIME, addedTime_);
    document.read(FIELD_FIRST_ADD, firstAdd_);
    document.read(FIELD_BINARY_LAST_MODIFIED_TIME, binaryLastModifiedTime_);
    document.read(L"icon", icon_);
    document.read(L"nsthread", nsthread_);
    document.read(FIELD_NSLEFT, nsleft_);
    document.read(FIELD_NSRIGHT, nsright_);
    document.read(FIELD_CHANNEL_PARENT, channelParent_);
    document.read(FIELD_NODE_ORDER, nodeOrder_);
    document.read(L"forcedSync", forcedSync_);
    document.read(L"writable", writable_);
    document.read(L"canEmail", canEmail_);
    document.read(L"canPrint", canPrint_);
    document.read(L"canOpenIn", canOpenIn_);
    document.read(L"openInMsg", openInMsg_);
    document.read(L"printMsg", printMsg_);
    document.read(L"emailMsg", emailMsg_);
    document.read(L"channelSpecificId", channelSpecificId_);
    document.read(L"state", state_);
}

boost::shared_ptr<Lucene::Document> Node::createLuceneDocument() const
{
    // The identity supplies the starting document. The writer then fills that same shared
    // document, which is returned at the end.
    const Lucene::DocumentPtr document(*id_);
    LuceneDocWriter writer(document);
    // Writes the current constant, not luceneDocumentVersion_, so a node read from an older
    // document is marked with the current version when written again.
    writer.add(FIELD_LUCENE_DOCUMENT_VERSION, LUCENE_DOCUMENT_VERSION, true, exact);
    // Needs metadata_ to be set, as the constructors from a document and from JSON both do.
    metadata_->write(writer);
    // An unset optional value adds no field at all, so it is not confused with a real value such
    // as 0. The same holds for the other guarded fields below.
    if (channelParent_) {
        writer.add(FIELD_CHANNEL_PARENT, *channelParent_, true, exact);
    }
    if (nsthread_) {
        writer.add(L"nsthread", *nsthread_, true, exact);
    }
    if (nsleft_) {
        writer.add(FIELD_NSLEFT, *nsleft_, true, exact);
    }
    if (nsright_) {
        writer.add(FIELD_NSRIGHT, *nsright_, true, exact);
    }
    writer.add(L"channelPath", channelPath_, true, exact);
    writer.add(L"nodeType", nodeType_, true, exact);
    writer.add(L"contentType", contentType_, true, exact);
    writer.add(L"name", title_, true, exact);
    if (description_) {
        writer.add(L"description", *description_, true, exact);
        // The lower-cased copy serves matching without regard to case; the constructor reads only
        // "description", which keeps the original spelling.
        writer.add(L"descriptionLower", lowerCased(*description_), true, exact);
    }
    writer.add(FIELD_SYNC_TIME, syncTime_, true, exact);
    writer.add(FIELD_ADDED_TIME, addedTime_, true, exact);
    writer.add(FIELD_FIRST_ADD, firstAdd_, true, exact);
    writer.add(FIELD_BINARY_LAST_MODIFIED_TIME, binaryLastModifiedTime_, true, exact);
    // Stored but not indexed: the icon can be read back from the document but not searched for.
    writer.add(L"icon", icon_, true, Lucene::AbstractField::INDEX_NO);
    writer.add(L"size", size_, true, exact);
    // The reverse of the icon: split into searchable terms, but the original text cannot be read
    // back.
    writer.add(L"analyzedName", analyzedName_, false, Lucene::AbstractField::INDEX_ANALYZED);
    if (parsedContent_) {
        // Lucene draws the text from the reader when the document is indexed, so the stream must
        // still be readable after this method returns.
        writer.add(L"parsedContent", Lucene::ReaderPtr(Lucene::newLucene<LuceneStreamReader>(parsedContent_)), false,
                   Lucene::AbstractField::INDEX_ANALYZED);
    }
    writer.add(FIELD_NODE_ORDER, nodeOrder_, true, exact);
    writer.add(L"forcedSync", forcedSync_, true, exact);
    if (writable_) {
        writer.add(L"writable", *writable_, true, exact);
    }
    writer.add(L"canEmail", canEmail_, true, exact);
    writer.add(L"canPrint", canPrint_, true, exact);
    writer.add(L"canOpenIn", canOpenIn_, true, exact);
    writer.add(L"emailMsg", emailMsg_, true, exact);
    writer.add(L"printMsg", printMsg_, true, exact);
    writer.add(L"openInMsg", openInMsg_, true, exact);
    writer.add(L"nameLower", lowerCasedNameOf(title_), false, exact);
    writer.add(L"channelSpecificId", channelSpecificId_, true, exact);
    writer.add(L"state", state_, true, exact);
    return document;
}

// Lower-cases the narrow string first and widens it afterwards, so "Report" becomes L"report". A
// lookup in "nameLower" has to build its term the same way, since that field is matched as a
// whole.
std::wstring Node::lowerCasedNameOf(const std::string& title)
{
    return Lucene::StringUtils::toUnicode(lowerCased(title));
}

// The answer is the same for each nonzero feature: true from document version 1 upwards, false for
// version 0 or below. Feature 0 is never available.
bool Node::isIndexFeatureAvailable(int documentVersion, IndexFeatures feature)
{
    return feature != 0 && documentVersion > 0;
}
