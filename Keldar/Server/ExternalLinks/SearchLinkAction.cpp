#include "Keldar/Server/ExternalLinks/SearchLinkAction.h"

#include "Keldar/Application.h"
#include "Keldar/Data/DataStore.h"
#include "Keldar/Data/Node.h"
#include "Keldar/Data/ServerMetadata.h"
#include "Tarsik/LuceneHelpers.h"

#include <boost/algorithm/string/predicate.hpp>

#include <algorithm>

namespace {

// The index keeps metadata values lower-cased ("metadata.<name>"), so a term
// on such a field is lower-cased the same way or it could never match (a
// form link searches its form's id upper-cased). Wildcard, prefix, fuzzy and
// range terms are lower-cased by the parser itself.
class SearchLinkQueryParser : public Lucene::QueryParser {
public:
    SearchLinkQueryParser(Lucene::LuceneVersion::Version version, const Lucene::String& field,
                          const Lucene::AnalyzerPtr& analyzer)
        : Lucene::QueryParser(version, field, analyzer)
    {
    }

protected:
    using Lucene::QueryParser::getFieldQuery;

    Lucene::QueryPtr getFieldQuery(const Lucene::String& field, const Lucene::String& queryText) override
    {
        if (boost::algorithm::starts_with(field, ServerMetadata::SERVER_METADATA_LUCENE_PREFIX)) {
            return Lucene::QueryParser::getFieldQuery(
                field, Lucene::toUnicode(ServerMetadata::indexedValue(Lucene::toUTF8(queryText))));
        }
        return Lucene::QueryParser::getFieldQuery(field, queryText);
    }
};

// The query parser recurses once per open parenthesis: a term nested deeper
// than this is searched as its literal text.
constexpr int kMaxTermNesting = 32;

bool nestsTooDeep(const std::string& term)
{
    int depth = 0;
    for (std::size_t i = 0; i < term.size(); ++i) {
        if (term[i] == '\\') {
            ++i;
        } else if (term[i] == '(' && ++depth > kMaxTermNesting) {
            return true;
        } else if (term[i] == ')' && depth > 0) {
            --depth;
        }
    }
    return false;
}

// Lucene++ keeps QueryParser::escape protected; this only makes it callable.
class SearchLinkEscaper : public Lucene::QueryParser {
public:
    using Lucene::QueryParser::escape;
};

// One OR of all the queries, as flat as the clause limit allows: every
// search (and the query's release) recurses once per level of nesting, so
// the depth must not grow with the number of terms. Beyond the limit the
// queries go in groups of that many, one more level per factor of it.
Lucene::QueryPtr anyOf(std::vector<Lucene::QueryPtr> queries)
{
    const std::size_t limit = static_cast<std::size_t>(std::max(2, Lucene::BooleanQuery::getMaxClauseCount()));
    while (queries.size() > 1) {
        std::vector<Lucene::QueryPtr> groups;
        for (std::size_t begin = 0; begin < queries.size(); begin += limit) {
            const std::size_t end = std::min(queries.size(), begin + limit);
            if (end - begin == 1) {
                groups.push_back(queries[begin]);
                continue;
            }
            const Lucene::BooleanQueryPtr group = Lucene::newLucene<Lucene::BooleanQuery>();
            for (std::size_t i = begin; i < end; ++i) {
                group->add(queries[i], Lucene::BooleanClause::SHOULD);
            }
            groups.push_back(group);
        }
        queries.swap(groups);
    }
    return queries.empty() ? Lucene::QueryPtr() : queries.front();
}

} // namespace

Lucene::QueryPtr SearchLinkAction::makeQuery(const std::vector<std::string>& terms)
{
    const Lucene::AnalyzerPtr analyzer = Lucene::newLucene<Lucene::KeywordAnalyzer>();
    const Lucene::QueryParserPtr parser = Lucene::newLucene<SearchLinkQueryParser>(
        Lucene::LuceneVersion::LUCENE_CURRENT, CHANNEL_SPECIFIC_ID_FIELD, analyzer);
    std::vector<Lucene::QueryPtr> queries;
    queries.reserve(terms.size());
    for (const std::string& term : terms) {
        queries.push_back(nestsTooDeep(term) ? parser->parse(SearchLinkEscaper::escape(Lucene::toUnicode(term)))
                                             : parseQuery(parser, term));
    }
    return anyOf(std::move(queries));
}

bool SearchLinkAction::execute()
{
    return answerOrLog("SearchLinkAction", "boost::exception while attempting to search for documents: {0}", [this] {
        const Lucene::QueryPtr query = makeQuery(terms_);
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
