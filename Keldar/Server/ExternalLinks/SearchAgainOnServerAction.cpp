/*
 * Takes the text of a local search and has the browse source make a server search node from it,
 * then navigates there. Each missing piece on the way ends the attempt with false before any
 * navigation is raised.
 */
#include "Keldar/Server/ExternalLinks/SearchAgainOnServerAction.h"

#include "Keldar/Application.h"
#include "Keldar/Data/DataStore.h"
#include "Keldar/Data/Node.h"
#include "Keldar/Data/NodeSource/BrowseSource.h"
#include "Keldar/Data/Search.h"
#include "Tarsik/LuceneHelpers.h"

bool SearchAgainOnServerAction::execute()
{
    Application& app = *getApp();
    if (!app.isOnline() || !node_) {
        return false;
    }
    const boost::shared_ptr<const Search> search = node_->getSearch();
    if (!search) {
        return false;
    }
    try {
        // The query only serves as a test that the search is usable; what goes to the server is
        // the original term. A search that throws for lack of details counts as having no query.
        if (!search->getQueryPtr()) {
            return false;
        }
    } catch (const Search::InsufficientDetails&) {
        return false;
    }
    const std::string text = Lucene::toUTF8(search->getOriginalTerm());
    const boost::shared_ptr<DataStore> dataStore = app.getDataStore();
    if (!dataStore) {
        return false;
    }
    const BrowseSourcePtr browse = dataStore->getBrowseSource();
    const NodePtr serverSearch = browse ? browse->getBrowseSearchNode(text) : NodePtr();
    if (!serverSearch) {
        return false;
    }
    // The path is absolute, so the server's node is not grafted onto the local search being shown.
    openNode(serverSearch->getIDPtr(), true, 0);
    return true;
}
