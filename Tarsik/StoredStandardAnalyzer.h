#pragma once
// The analyser of fields whose text the server has already analysed into a
// stored token stream ("analyzedName", "parsedContent"): the tokens are
// indexed exactly as sent, with no filters. One instance serves every
// thread; the reusable tokenizer is kept per thread by Lucene++.

#include <lucene++/LuceneHeaders.h>

class StoredStandardAnalyzer : public Lucene::Analyzer {
public:
    ~StoredStandardAnalyzer() override;

    // Lucene++'s class macro names the type unqualified.
    using String = Lucene::String;
    LUCENE_CLASS(StoredStandardAnalyzer);

    Lucene::TokenStreamPtr tokenStream(const Lucene::String& fieldName, const Lucene::ReaderPtr& reader) override;
    Lucene::TokenStreamPtr reusableTokenStream(const Lucene::String& fieldName,
                                               const Lucene::ReaderPtr& reader) override;
};

// The node index's analyser: the stored token streams of "analyzedName" and
// "parsedContent" indexed as sent, every other analysed field through the
// standard analyser.
Lucene::AnalyzerPtr newNodeIndexAnalyzer();
