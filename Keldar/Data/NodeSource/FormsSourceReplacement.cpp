// The node events that make local copies of a form leave the lists: a synced
// copy arrived or changed, or a copy was deleted or its upload aborted. The
// user interface hears which identity takes each removed copy's place.

#include "Keldar/Data/DataStore.h"
#include "Keldar/Data/Node.h"
#include "Keldar/Data/NodeFactory.h"
#include "Keldar/Data/NodeSource/FormEvents.h"
#include "Keldar/Data/NodeSource/FormMetadata.h"
#include "Keldar/Data/NodeSource/FormsSourceImpl.h"
#include "Keldar/Data/NodeSource/NodeIndex.h"
#include "Keldar/Workflow/NodeEvents.h"
#include "Ostrum/Debug/Channel.h"
#include "Ostrum/Debug/Debug.h"
#include "Ostrum/EventBus.h"
#include "Ostrum/FileSystem.h"
#include "Ostrum/StringUtil.h"
#include "Tarsik/LuceneHelpers.h"

#include <boost/make_shared.hpp>

#include <exception>

namespace {

const char* const kFormsReplacementChannel = "FormsSource";

NodeIDPtr formsEventNodeID(const EventPtr& event)
{
    const auto nodeEvent = boost::dynamic_pointer_cast<NodeEvents::NodeEvent>(event);
    return nodeEvent ? nodeEvent->getID() : NodeIDPtr();
}

// The library id as the metadata holds it: a text, or a number written by a
// server.
std::string formsLibraryIdText(const FormMetadata& metadata, const std::string& key)
{
    const std::string text = metadata.getString(key);
    if (text.empty() && metadata.getformLibraryId() >= 0) {
        return StringUtil::toString(static_cast<long long>(metadata.getformLibraryId()));
    }
    return text;
}

} // namespace

void FormsSourceImpl::onNodePropertiesUpdated(const EventPtr& event)
{
    const NodeIDPtr given = formsEventNodeID(event);
    const NodeIDPtr id = given ? given->clone() : NodeIDPtr();
    if (!id || !id->isFormInstance() || id->getValue() < 0) {
        return;
    }
    {
        const std::lock_guard<std::recursive_mutex> lock(cacheMutex);
        nodeCache.erase(id);
        metadataCache.erase(id);
    }
    removeLocalSubmittedCopies(id, false);
}

void FormsSourceImpl::onNodeSourceUploadFailed(const EventPtr& event)
{
    if (!event || !getDataStore()) {
        return;
    }
    // Only form instances have copies to replace; any other identity would
    // be resolved through its own source (a browse request for a deleted
    // server node) for nothing.
    const NodeIDPtr id = formsEventNodeID(event);
    if (id && id->isFormInstance()) {
        removeLocalSubmittedCopies(id, true);
    }
}

void FormsSourceImpl::onNodeDeleted(const EventPtr& event)
{
    onNodeSourceUploadFailed(event);
}

void FormsSourceImpl::removeLocalSubmittedCopies(const NodeIDPtr& id, bool includeSyncedCopies)
{
    const DataStorePtr store = getDataStore();
    if (!store) {
        return;
    }
    const NodePtr node = store->getNodeFactory()->getNode(id->clone());
    if (!node) {
        return;
    }
    const FormMetadataPtr metadata = getFormMetadata(node->getIDPtr());
    if (!metadata) {
        ZYR_WARN(kFormsReplacementChannel, "{0}", "Missing metadata for downloaded FormInstance");
        return;
    }
    const std::string uuid = metadata->getString(uuidField);
    const std::string libraryText = formsLibraryIdText(*metadata, formLibraryIdField);
    if (uuid.empty() && libraryText.empty()) {
        ZYR_WARN(kFormsReplacementChannel, "{0}", "Missing UUID and formLibraryId in metadata from downloaded FormInstance");
        return;
    }
    // The index keeps form metadata values lower-cased.
    const QueryPtr query = Lucene::newTermQuery(
        Lucene::newTerm(Lucene::toUnicode(metadataField + "." + uuidField), Lucene::toUnicode(StringUtil::toLower(uuid))));
    std::int64_t libraryId = 0;
    try {
        libraryId = StringUtil::toLong(libraryText);
    } catch (const std::exception&) {
        ZYR_WARN(kFormsReplacementChannel, "FormLibrary ID: {0} could not be parsed as a long.", libraryText);
        return;
    }
    const NodeIDListPtr matches = listFormsInLibraryMatching(libraryId, std::string(), query);
    if (!matches) {
        ZYR_WARN(kFormsReplacementChannel, "{0}", "Query for matching local submissions returned nil NodeIDList");
        return;
    }
    const boost::shared_ptr<NodeIndex> index = nodeIndexOf(store);
    if (!index) {
        return;
    }
    for (const NodeIDPtr& match : *matches) {
        if (!match || (!includeSyncedCopies && match->getValue() >= 0)) {
            continue;
        }
        const FormMetadataPtr matchMetadata = getFormMetadata(match);
        if (!matchMetadata) {
            continue;
        }
        const NodeIDPtr library = NodeID::makeFormLibraryNodeID(matchMetadata->getformLibraryId());
        if (match->getValue() < 0) {
            // Saved again after its submission: its newer data would drop
            // out of every list.
            if (hasUnqueuedSave(match)) {
                ZYR_WARN(kFormsReplacementChannel,
                         "Keeping local form instance {0}: it was saved again after its submission", match->toString());
                continue;
            }
            {
                // Forgotten like a removed instance, before the index raises
                // its deletion: that event then finds nothing to run again for.
                const std::lock_guard<std::recursive_mutex> lock(cacheMutex);
                nodeCache.erase(match);
                metadataCache.erase(match);
            }
            index->remove(*match);
            boost::system::error_code ignored;
            Zyr::filesystem::remove(getMetadataIndexFilename(matchMetadata), ignored);
            EventBus::sharedInstance().raise(boost::make_shared<FormEvents::FormLocalNodeReplacedEvent>(match, id),
                                             DispatchType::UIThread);
        }
        Node::sendNodeIDInvalidatedChildren(library);
    }
}
