// Finding a library's form instances in the node index, and creating new
// drafts, linked instances and search forms, which live only in the source's
// caches until their first save.

#include "Keldar/Data/DataStore.h"
#include "Keldar/Data/Node.h"
#include "Keldar/Data/NodeSource/FormMetadata.h"
#include "Keldar/Data/NodeSource/FormsSourceImpl.h"
#include "Keldar/Data/NodeSource/NodeIndex.h"
#include "Keldar/Data/Search.h"
#include "Keldar/JSON/JsonWrapper.h"
#include "Keldar/Server/Server.h"
#include "Ostrum/Debug/Channel.h"
#include "Ostrum/Debug/Debug.h"
#include "Ostrum/StringUtil.h"
#include "Ostrum/UUID.h"
#include "Tarsik/LuceneHelpers.h"

#include <boost/make_shared.hpp>

#include <limits>

namespace {

const char* const kFormsQueriesChannel = "FormsSource";
const wchar_t* const kFormsInstanceType = L"com.velmor.zyr.client.FormInstance";

Lucene::QueryPtr formsTermQuery(const std::string& field, const std::string& text)
{
    return Lucene::newTermQuery(Lucene::newTerm(Lucene::toUnicode(field), Lucene::toUnicode(text)));
}

// The index keeps form metadata values lower-cased.
Lucene::QueryPtr formsMetadataTermQuery(const std::string& field, const std::string& text)
{
    return formsTermQuery(field, StringUtil::toLower(text));
}

Lucene::QueryPtr formsTypeQuery()
{
    return Lucene::newTermQuery(Lucene::newTerm(L"type", kFormsInstanceType));
}

NodeIDListPtr formsRunQuery(const boost::shared_ptr<NodeIndex>& index, const Lucene::QueryPtr& query)
{
    if (!index) {
        return {};
    }
    const Search search(Search::Programmatic(), query, Search::SortKey, Search::Descending,
                        Search::DEFAULT_MAX_RESULTS);
    return index->listResultsFor(search);
}

} // namespace

std::int64_t FormsSourceImpl::draftIdFor(const UUID& uuid)
{
    const auto folded = static_cast<std::int64_t>(uuid.to_uint64());
    // Negative values are device instances as they are; the absolute value
    // of the smallest one does not exist, and 0 is a server id.
    if (folded < 0) {
        return folded;
    }
    return folded == 0 ? -1 : -folded;
}

NodeIDListPtr FormsSourceImpl::listFormsInLibraryMatching(std::int64_t libraryId, const std::string& state,
                                                          QueryPtr extraQuery)
{
    const Lucene::BooleanQueryPtr query = Lucene::newLucene<Lucene::BooleanQuery>();
    query->add(formsTypeQuery(), Lucene::BooleanClause::MUST);
    query->add(formsTermQuery(metadataField + ".formlibraryid", StringUtil::toString(static_cast<long long>(libraryId))),
               Lucene::BooleanClause::MUST);
    if (!state.empty()) {
        Lucene::QueryPtr stateQuery;
        if (state == SUBMITTED_STATE) {
            const Lucene::BooleanQueryPtr submitted = Lucene::newLucene<Lucene::BooleanQuery>();
            submitted->add(Lucene::newLucene<Lucene::MatchAllDocsQuery>(), Lucene::BooleanClause::MUST);
            submitted->add(queryByState(DRAFT_STATE), Lucene::BooleanClause::MUST_NOT);
            submitted->add(queryByState(NEW_STATE), Lucene::BooleanClause::MUST_NOT);
            stateQuery = submitted;
        } else if (state == TASKS_ID) {
            const Lucene::BooleanQueryPtr tasks = Lucene::newLucene<Lucene::BooleanQuery>();
            tasks->add(formsTermQuery(metadataField + ".requiresaction", FormMetadata::_TRUE),
                       Lucene::BooleanClause::MUST);
            const boost::shared_ptr<Server> server = getServer();
            const std::string login = server ? server->getServerLoginName() : std::string();
            if (!login.empty()) {
                tasks->add(formsMetadataTermQuery(metadataField + ".assignee", login), Lucene::BooleanClause::MUST);
            }
            stateQuery = tasks;
        } else {
            stateQuery = queryByState(StringUtil::toLower(state));
        }
        query->add(stateQuery, Lucene::BooleanClause::MUST);
    }
    if (extraQuery) {
        query->add(extraQuery, Lucene::BooleanClause::MUST);
    }
    return formsRunQuery(nodeIndexOf(getDataStore()), query);
}

NodeIDListPtr FormsSourceImpl::listFormsForUuid(const std::string& uuid)
{
    const Lucene::BooleanQueryPtr query = Lucene::newLucene<Lucene::BooleanQuery>();
    query->add(formsTypeQuery(), Lucene::BooleanClause::MUST);
    query->add(formsMetadataTermQuery(metadataField + "." + uuidField, uuid), Lucene::BooleanClause::MUST);
    return formsRunQuery(nodeIndexOf(getDataStore()), query);
}

NodeIDListPtr FormsSourceImpl::listChildFormsForLibrary(std::int64_t libraryId, const std::string& state,
                                                        const std::string& uuid)
{
    return listFormsInLibraryMatching(libraryId, state, formsMetadataTermQuery(metadataField + "." + uuidField, uuid));
}

NodeIDListPtr FormsSourceImpl::getNewDrafts(NodeIDPtr library)
{
    if (!library) {
        return {};
    }
    return listFormsInLibraryMatching(library->getValue(), NEW_STATE, {});
}

bool FormsSourceImpl::hasNewDrafts(NodeIDPtr library)
{
    if (alwaysStartBlank(library)) {
        return false;
    }
    const NodeIDListPtr drafts = getNewDrafts(library);
    return drafts && !drafts->empty();
}

FormMetadataPtr FormsSourceImpl::makeDeviceInstanceMetadata(const NodeIDPtr& library, const std::string& state)
{
    const FormMetadataPtr metadata = boost::make_shared<FormMetadata>();
    const UUID uuid = UUID::makeRandom();
    metadata->setid(draftIdFor(uuid));
    metadata->setuuid(uuid.toString());
    metadata->setformLibraryId(library->getValue());
    metadata->setstate(state);
    if (const boost::shared_ptr<Server> server = getServer()) {
        const std::string login = server->getServerLoginName();
        metadata->setassignee(login);
        metadata->setcreator(login);
    }
    return metadata;
}

void FormsSourceImpl::cacheInstance(const FormMetadataPtr& metadata)
{
    const std::lock_guard<std::recursive_mutex> lock(cacheMutex);
    nodeCache[metadata->getNodeID()] = metadata->getNode();
    metadataCache[metadata->getNodeID()] = metadata;
}

NodeIDPtr FormsSourceImpl::makeNewDraftOrFindExisting(NodeIDPtr library, bool alwaysNew)
{
    const NodeIDListPtr drafts = getNewDrafts(library);
    if (!alwaysNew && drafts && !drafts->empty() && !alwaysStartBlank(library)) {
        return drafts->front();
    }
    const FormMetadataPtr metadata = makeDeviceInstanceMetadata(library, NEW_STATE);
    Node::sendNodeIDInvalidatedChildren(library);
    cacheInstance(metadata);
    return metadata->getNodeID();
}

NodeIDPtr FormsSourceImpl::makeLinkedFormInstance(NodeIDPtr library, NodeIDPtr, const std::string& text)
{
    const FormMetadataPtr metadata = FormMetadata::make(JsonWrapper::make(text));
    // The id chooses the data file that saves write: an id that is missing,
    // 0 or already taken would make this instance overwrite another one's.
    const std::int64_t id = metadata->getid();
    if (id == 0 || getNode(*metadata->getNodeID())) {
        const std::int64_t fresh = draftIdFor(UUID::makeRandom());
        ZYR_WARN(kFormsQueriesChannel, "Linked form instance id '{0}' is missing or taken; using {1}",
                 metadata->hasid() ? StringUtil::toString(static_cast<long long>(id)) : std::string("none"),
                 fresh);
        metadata->setid(fresh);
    }
    const std::lock_guard<std::recursive_mutex> lock(cacheMutex);
    cacheInstance(metadata);
    Node::sendNodeIDInvalidatedChildren(library);
    return metadata->getNodeID();
}

NodeIDPtr FormsSourceImpl::makeSearchForm(NodeIDPtr library)
{
    const FormMetadataPtr metadata = makeDeviceInstanceMetadata(library, SEARCH_STATE);
    cacheInstance(metadata);
    return metadata->getNodeID();
}

NodeIDPtr FormsSourceImpl::getFormInstanceNodeIdIfPresent(std::int64_t id)
{
    const NodePtr node = getNode(*NodeID::makeFormInstanceNodeID(id));
    return node ? node->getIDPtr() : NodeIDPtr();
}

FormsSource::FormMetadataPtr FormsSourceImpl::getFormMetadata(NodeIDPtr instance)
{
    const std::lock_guard<std::recursive_mutex> lock(cacheMutex);
    const auto cached = metadataCache.find(instance);
    if (cached != metadataCache.end() && cached->second) {
        return cached->second;
    }
    const NodePtr node = getNode(*instance);
    return node ? FormMetadata::make(node) : FormMetadataPtr();
}

void FormsSourceImpl::generateFormMetadata(NodePtr node)
{
    if (!node) {
        return;
    }
    const std::lock_guard<std::recursive_mutex> lock(cacheMutex);
    metadataCache[node->getIDPtr()] = FormMetadata::make(node);
}
