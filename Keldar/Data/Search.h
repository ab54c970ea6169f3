#pragma once
// Search: one search over the node index: the Lucene++ query, the sort, the
// hit limit, a title, and what is needed to build the query again after the
// search was archived (the user's text, the node below which it was made).
// Four kinds, chosen by the constructor's tag: a user's text below a node
// (contextual), a user's text over everything (global), a query the program
// built, and a saved copy of a user search.
//
// Threads: made on the user-interface thread, run on worker threads. The
// query is built at most once, under the search's mutex (getQueryPtr); the
// readers of the query take the same mutex. Everything else is fixed after
// construction except the title. Lucene++ stays out of this header; the
// query language lives in SearchQueryLanguage.cpp, the archive form in
// SearchArchive.cpp (SearchSerialization.h).

#include "Keldar/Data/NodeID.h"
#include "Ostrum/ExceptionBase.h"

#include <boost/optional/optional.hpp>
#include <boost/shared_ptr.hpp>

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

namespace Lucene {
class BooleanQuery;
class Query;
class SortField;
} // namespace Lucene

class Search {
public:
    typedef boost::shared_ptr<Lucene::Query> QueryPtr;
    typedef boost::shared_ptr<Lucene::BooleanQuery> BooleanQueryPtr;
    typedef boost::shared_ptr<Lucene::SortField> SortFieldPtr;

    // Constructor tags.
    struct UserContextual {};
    struct UserGlobal {};
    struct Programmatic {};
    struct Saved {};

    // Stored in archives: the values are fixed.
    enum SortOrder : std::int32_t {
        Relevance = 0,
        NodeOrder = 1,
        AddedTime = 2,
        SyncTime = 3,
        PinnedTime = 4,
        SortKey = 5,
    };
    enum SortDirection : std::int32_t {
        Ascending = 0,
        Descending = 1,
    };

    // The limit of every user search.
    static const std::int32_t DEFAULT_MAX_RESULTS;

    class SearchException : public Zyr::ExceptionBase {};
    // No query can be made from what the search holds or the node given.
    class InsufficientDetails : public SearchException {};
    // A saved copy of a search that may not be saved.
    class SearchNotSaveable : public SearchException {};

    // For the archive loader: no query, no text, the widest limit.
    Search();
    // The text below the node, built at once (makeContextualQuery; its
    // exceptions leave the constructor).
    Search(const UserContextual&, const std::wstring& text, const boost::shared_ptr<const Node>& node);
    // The text over everything, built at once.
    Search(const UserGlobal&, const std::wstring& text);
    // The query is shared, not copied; it must not be empty.
    Search(const Programmatic&, const QueryPtr& query, SortOrder sortOrder, SortDirection sortDirection,
           std::int32_t limit, const boost::optional<std::string>& title = boost::none);
    // SearchNotSaveable when the source may not be saved.
    Search(const Saved&, const Search& source, const std::string& name);
    Search(const Search&) = delete;
    Search& operator=(const Search&) = delete;
    virtual ~Search();

    // Builds the query on first use; may still be empty afterwards (the
    // node of a contextual search unavailable, or the text unreadable).
    // InsufficientDetails for a search without query and without text.
    QueryPtr getQueryPtr() const;
    std::vector<SortFieldPtr> getSortFieldPtr() const;
    SortOrder getSortOrder() const { return sortOrder_; }
    SortDirection getSortDirection() const { return sortDirection_; }
    // The low 32 bits of the limit.
    std::int32_t getMaxResults() const { return static_cast<std::int32_t>(maxResults_); }

    const boost::optional<std::string>& getName() const { return name_; }
    std::string getNameOrEmpty() const { return name_.value_or(std::string()); }
    void setName(std::string name) { name_ = std::move(name); }
    const boost::optional<std::wstring>& getUserSearch() const { return userSearch_; }
    bool hasUserSearch() const { return static_cast<bool>(userSearch_); }
    // As UTF-8, or empty.
    std::string getUserSearchOrEmpty() const;
    // The text the search was made from, else the query's text; never
    // builds the query.
    std::wstring getOriginalTerm() const;
    // The query's text as UTF-8, or empty; never builds the query.
    std::string queryToString() const;

    bool isSaveable() const { return saveable_; }
    bool isContextual() const;
    bool isGlobal() const { return !isContextual(); }

    // Copies of the hits of the search's node that are channel nodes or
    // form instances (SearchPerform.cpp); an empty list without a data
    // store.
    static NodeIDListPtr perform(const boost::shared_ptr<Search>& search);

    // The text restricted to the node: below a search node the node's query
    // AND the text; below a library the text within its children; below a
    // synchronised folder the text within its subtree. InsufficientDetails
    // for any other node.
    static BooleanQueryPtr makeContextualQuery(const std::wstring& text, const boost::shared_ptr<const Node>& node);
    // The subtrees of the listed nodes the node factory has (a WARN line for
    // each one it lacks or that has no nested-set position).
    static BooleanQueryPtr makeNodeListSubquery(const NodeIDList& ids);
    // Documents named exactly so (compared lower-cased) within those subtrees.
    static QueryPtr makeFilenameInNodeListQuery(const NodeIDList& ids, const std::string& fileName);

    // Class version 1 (SearchSerialization.h); text archives only.
    template <class Archive>
    void serialize(Archive& archive, const unsigned int version);

private:
    // With mutex_ held and query_ empty.
    void makeQuery() const;

    mutable std::mutex mutex_;
    mutable QueryPtr query_;
    bool saveable_ = false;
    bool contextual_ = false;
    SortOrder sortOrder_ = Relevance;
    SortDirection sortDirection_ = Ascending;
    std::uint64_t maxResults_ = ~std::uint64_t(0);
    boost::optional<std::string> name_;
    boost::optional<std::wstring> userSearch_;
    boost::optional<std::string> channelPath_;
    boost::optional<std::int64_t> nsthread_;
    NodeIDPtr nodeID_;
    std::wstring originalTerm_;
};

typedef boost::shared_ptr<Search> SearchPtr;
typedef boost::shared_ptr<const Search> SearchConstPtr;
