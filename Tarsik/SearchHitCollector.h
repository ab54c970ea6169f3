#pragma once
// SearchHitCollector: a Lucene++ collector that reads every hit's stored
// document from the searcher and hands it to a function, unscored and in
// whatever order Lucene++ delivers the hits. Make it with newLucene; it
// belongs to one search on one thread.

#include <lucene++/LuceneHeaders.h>

#include <boost/function.hpp>

class SearchHitCollector : public Lucene::Collector {
public:
    using DocumentFunction = boost::function<void(const Lucene::DocumentPtr&)>;

    SearchHitCollector(const Lucene::SearcherPtr& searcher, DocumentFunction function);
    ~SearchHitCollector() override;

    // Lucene++'s class macro names the type unqualified.
    using String = Lucene::String;
    LUCENE_CLASS(SearchHitCollector);

    // Kept; the hits are not scored.
    void setScorer(const Lucene::ScorerPtr& scorer) override;
    // Reads the document (all stored fields) and calls the function; without
    // a function the call fails as an empty boost::function does.
    void collect(int32_t doc) override;
    void setNextReader(const Lucene::IndexReaderPtr& reader, int32_t docBase) override;
    bool acceptsDocsOutOfOrder() override;

private:
    int32_t docBase_ = 0;
    Lucene::SearcherPtr searcher_;
    Lucene::ScorerPtr scorer_;
    DocumentFunction function_;
};
