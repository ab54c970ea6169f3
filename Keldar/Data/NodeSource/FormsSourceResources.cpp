// A form library's resources and schema: documents of the library found by
// their path, read for the forms engine.

#include "Keldar/Data/DataStore.h"
#include "Keldar/Data/Node.h"
#include "Keldar/Data/NodeData/NodeData.h"
#include "Keldar/Data/NodeFactory.h"
#include "Keldar/Data/NodeSource/FormsSourceImpl.h"
#include "Keldar/Data/NodeSource/SyncLibraries.h"
#include "Keldar/Generated/ServerModel/LibraryDTO.h"
#include "Keldar/Security/TemporaryNonsecureFile.h"
#include "Ostrum/Debug/Channel.h"
#include "Ostrum/Debug/Debug.h"
#include "Ostrum/NotFoundException.h"
#include "Ostrum/StringUtil.h"
#include "Ostrum/URI.h"

#include <boost/make_shared.hpp>

namespace {

// Turns a path within a form library into a node and hands out that node's content, as text or as
// a temporary file. findResource does the lookup: the sync libraries supply candidates by file
// name, and each candidate's channel path decides. Its exceptions reach the callers of
// loadResource and getResourceFile, while the schema lookup turns a missing node into null and
// loadSchema turns that null back into a NotFoundException.
const char* const kFormsResourcesChannel = "FormsSource";

std::string formsLastComponent(const std::string& path)
{
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Encodes each component by itself so that the slashes stay separators. For "a/b c" the first pass
// encodes "a" and adds the slash, the second encodes "b c" and returns.
std::string formsEncodedPath(const std::string& path)
{
    std::string encoded;
    std::size_t start = 0;
    while (true) {
        const std::size_t slash = path.find('/', start);
        Zyr::URI::encode(path.substr(start, slash == std::string::npos ? std::string::npos : slash - start), "",
                         encoded);
        if (slash == std::string::npos) {
            return encoded;
        }
        encoded += '/';
        start = slash + 1;
    }
}

} // namespace

NodeIDPtr FormsSourceImpl::findResource(const NodeIDPtr& library, const std::string& path)
{
    if (path.empty()) {
        BOOST_THROW_EXCEPTION(Zyr::NotFoundException());
    }
    // Checked before the library, so such a path gets its own exception even when the library is
    // null.
    if (StringUtil::contains(path, "../")) {
        BOOST_THROW_EXCEPTION(UnsupportedPathException());
    }
    if (!library) {
        ZYR_DEBUG(kFormsResourcesChannel, "Unable to load resource supplied parameters were invalid: {0}", path);
        BOOST_THROW_EXCEPTION(Zyr::NotFoundException());
    }
    const DataStorePtr store = getDataStore();
    if (!store) {
        BOOST_THROW_EXCEPTION(Zyr::NotFoundException());
    }
    // The search goes by file name alone; the loop below tells same-named files in different
    // folders apart by the whole path.
    const NodeIDListPtr candidates = store->getSyncLibraries()->findFileInLibrary(library, formsLastComponent(path));
    if (candidates) {
        const std::string wanted = StringUtil::toLower(path);
        const std::string encoded = formsEncodedPath(wanted);
        for (const NodeIDPtr& candidate : *candidates) {
            const NodePtr node = store->getNodeFactory()->getNode(candidate);
            if (!node) {
                continue;
            }
            const std::string channel = StringUtil::toLower(node->getChannelPath());
            // Both sides are lower-cased and only the end is compared: "Scripts/Main.js" matches a
            // channel path ending in "scripts/main.js". The first match in list order wins.
            if (StringUtil::endsWith(channel, wanted) || StringUtil::endsWith(channel, encoded)) {
                return candidate;
            }
        }
    }
    BOOST_THROW_EXCEPTION(Zyr::NotFoundException());
}

std::string FormsSourceImpl::loadResource(NodeIDPtr library, const std::string& resourceName)
{
    return getDataForNode(findResource(library, resourceName));
}

boost::shared_ptr<TemporaryNonsecureFile> FormsSourceImpl::getResourceFile(NodeIDPtr library,
                                                                           const std::string& resourceName)
{
    const NodeIDPtr id = findResource(library, resourceName);
    const DataStorePtr store = getDataStore();
    const NodePtr node = store ? store->getNodeFactory()->getNode(id) : NodePtr();
    const boost::shared_ptr<NodeData> data = node ? node->getNodeDataPtr() : boost::shared_ptr<NodeData>();
    if (!data) {
        BOOST_THROW_EXCEPTION(Zyr::NotFoundException());
    }
    const boost::shared_ptr<TemporaryNonsecureFile> file
        = boost::make_shared<TemporaryNonsecureFile>(data->getReadPath(), node->getTitle(), *id);
    file->createNonsecureFile();
    return file;
}

// The node id is tried first, then the path; either counts only if its node exists and needs no
// sync. The result can be null although isSchemaConfigured says true.
NodeIDPtr FormsSourceImpl::schemaNodeIDForLibrary(NodeIDPtr library)
{
    const DataStorePtr store = getDataStore();
    const LibraryDTOPtr record = libraryRecord(library);
    if (!store || !record) {
        return {};
    }
    const auto synced = [&store](const NodeIDPtr& id) {
        const NodePtr node = id ? store->getNodeFactory()->getNode(id) : NodePtr();
        return node && !node->needsSync();
    };
    if (hasFormSchemaNodeId(record)) {
        const NodeIDPtr byId = NodeID::makeChannelNodeID(getFormSchemaNodeId(record));
        if (synced(byId)) {
            return byId;
        }
    }
    if (hasFormSchemaNodePath(record)) {
        try {
            // Only the file name of the configured path is used, so its folders play no part in
            // the match. A path ending in a slash leaves an empty name, which findResource rejects
            // and the catch below turns into null.
            const NodeIDPtr byPath = findResource(library, formsLastComponent(getFormSchemaNodePath(record)));
            if (synced(byPath)) {
                return byPath;
            }
        } catch (const Zyr::NotFoundException&) {
            return {};
        }
    }
    return {};
}

bool FormsSourceImpl::isSchemaConfigured(NodeIDPtr library)
{
    const LibraryDTOPtr record = libraryRecord(library);
    if (!record) {
        return false;
    }
    // Looks only at the settings, not at whether the node exists or is synced. An id of 0 counts
    // as not set and leaves the answer to the path.
    if (hasFormSchemaNodeId(record) && getFormSchemaNodeId(record) != 0) {
        return true;
    }
    return hasFormSchemaNodePath(record) && !getFormSchemaNodePath(record).empty();
}

std::string FormsSourceImpl::loadSchema(NodeIDPtr library)
{
    const NodeIDPtr schema = library ? schemaNodeIDForLibrary(library) : NodeIDPtr();
    if (!schema) {
        BOOST_THROW_EXCEPTION(Zyr::NotFoundException());
    }
    return getDataForNode(schema);
}
