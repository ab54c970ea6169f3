#include "Keldar/Workflow/PathWorkflow.h"

#include "Keldar/Application.h"
#include "Keldar/Data/DataStore.h"
#include "Keldar/Data/NodeSource/SearchFactory.h"
#include "Keldar/Data/NodeSource/WorkspaceSource.h"
#include "Keldar/Data/Search.h"
#include "Keldar/Server/Server.h"
#include "Ostrum/Debug/Channel.h"
#include "Ostrum/MakerSlot.h"
#include "Tarsik/LuceneHelpers.h"

namespace {

const char* const kPathWorkflowLogChannel = "PathWorkflow";

MakerSlot<PathWorkflow::Maker>& pathWorkflowMaker()
{
    static MakerSlot<PathWorkflow::Maker> maker;
    return maker;
}

} // namespace

void PathWorkflow::performSearch(const std::wstring& query, boost::shared_ptr<Node> context)
{
    try {
        const boost::shared_ptr<DataStore> dataStore = getApp()->getDataStore();
        if (!dataStore) {
            return;
        }
        const boost::shared_ptr<SearchFactory> searchFactory = dataStore->getSearchFactory();
        const SearchFactory::SearchID searchId = searchFactory->performSearch(query, context);
        storeSearchTerm(query);
        handleSearchResultsDisplay(searchId, context);
    } catch (const Search::InsufficientDetails&) {
        ZYR_ERROR(kPathWorkflowLogChannel, "{0}",
                  "Contextual search couldn't be performed - context node has no nsthread, no search and is not a "
                  "Library");
    }
}

void PathWorkflow::performSearch(const std::wstring& query)
{
    const boost::shared_ptr<DataStore> dataStore = getApp()->getDataStore();
    if (!dataStore) {
        return;
    }
    const boost::shared_ptr<SearchFactory> searchFactory = dataStore->getSearchFactory();
    const SearchFactory::SearchID searchId = searchFactory->performSearch(query);
    storeSearchTerm(query);
    handleSearchResultsDisplay(searchId);
}

void PathWorkflow::performSearch(const std::string& query, boost::shared_ptr<Node> context)
{
    performSearch(Lucene::toUnicode(query), std::move(context));
}

void PathWorkflow::performSearch(const std::string& query)
{
    performSearch(Lucene::toUnicode(query));
}

void PathWorkflow::setSearchTerm(const std::string& term)
{
    storeSearchTerm(Lucene::toUnicode(term));
}

void PathWorkflow::addWorkspace(const std::string& name)
{
    const boost::shared_ptr<Server> server = getServer();
    if (!server) {
        ZYR_ERROR(kPathWorkflowLogChannel, "{0}", "Server not available");
        return;
    }
    const boost::shared_ptr<DataStore> dataStore = server->getDataStore();
    if (!dataStore || !server->isDataStoreAvailable()) {
        ZYR_ERROR(kPathWorkflowLogChannel, "DataStore not available from {0}", static_cast<const void*>(server.get()));
        return;
    }
    const boost::shared_ptr<WorkspaceSource> workspaces = dataStore->getWorkspaceSource();
    // The saver writes the workspaces file when it goes, at the end of this
    // scope.
    const WorkspaceSource::Saver saver(workspaces);
    workspaces->addWorkspace(name, saver);
}

boost::shared_ptr<PathWorkflow> PathWorkflow::construct()
{
    const Maker maker = pathWorkflowMaker().get();
    if (!maker) {
        BOOST_THROW_EXCEPTION(NoPlatformWorkflow("No platform PathWorkflow is registered"));
    }
    return maker();
}

void PathWorkflow::setMaker(Maker maker)
{
    pathWorkflowMaker().set(std::move(maker));
}
