#include "Keldar/Server/ExternalLinks/SearchLinkAction.h"

#include "Keldar/Application.h"
#include "Keldar/Data/DataStore.h"
#include "Keldar/Data/Node.h"
#include "Tarsik/LuceneHelpers.h"

bool SearchLinkAction::execute()
{
    return answerOrLog("SearchLinkAction", "boost::exception while attempting to search for documents: {0}", [this] {
        const Lucene::AnalyzerPtr analyzer = Lucene::newLucene<Lucene::KeywordAnalyzer>();
        const Lucene::QueryParserPtr parser = Lucene::newLucene<Lucene::QueryParser>(
            Lucene::LuceneVersion::LUCENE_CURRENT, CHANNEL_SPECIFIC_ID_FIELD, analyzer);
        Lucene::QueryPtr query;
        for (const std::string& term : terms_) {
            const Lucene::QueryPtr next = parseQuery(parser, term);
            query = query ? Lucene::newBooleanOrQuery(query, next) : next;
        }
        if (!query) {
            return false;
        }
        const boost::shared_ptr<DataStore> dataStore = getApp()->getDataStore();
        if (!dataStore) {
            return false;
        }
        const NodeIDPtr toOpen = findNodeToOpen(registerSearch(dataStore, query).second);
        if (!toOpen) {
            return false;
        }
        openNode(toOpen, false, pageNumber_);
        return true;
    });
}
