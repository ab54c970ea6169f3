#pragma once
// Turns a stored token stream (see StoredStandardParser) into Lucene++
// tokens: term, offsets as sent, position increment and type. An empty term
// repeats the previous token's term. The stream ends at its end or at the
// first malformed group (logged as an error: the rest of the text is not
// indexed), which includes a negative increment and one that would carry the
// position past 32 bits; tokens already given stay. Used by one thread for one field at a
// time, like every Lucene++ tokenizer.

#include <lucene++/LuceneHeaders.h>

#include <boost/shared_ptr.hpp>

#include <cstdint>

class StoredStandardParser;

class StoredStandardTokenizer : public Lucene::Tokenizer {
public:
    explicit StoredStandardTokenizer(const Lucene::ReaderPtr& reader);
    ~StoredStandardTokenizer() override;

    // Lucene++'s class macro names the type unqualified.
    using String = Lucene::String;
    LUCENE_CLASS(StoredStandardTokenizer);

    bool incrementToken() override;
    using Lucene::Tokenizer::reset;
    // Starts over on a new reader, with a new parser.
    void reset(const Lucene::ReaderPtr& reader) override;

private:
    // The parser reads the reader it is given, never Tokenizer::input: the
    // base class wraps the reader in a CharReader that forwards only buffer
    // reads, which a one-character reader such as LuceneStreamReader refuses.
    boost::shared_ptr<StoredStandardParser> parser_;
    Lucene::TermAttributePtr term_;
    Lucene::OffsetAttributePtr offset_;
    Lucene::PositionIncrementAttributePtr positionIncrement_;
    Lucene::TypeAttributePtr type_;
    // The group ends the stream; logs why.
    bool endMalformed();

    int32_t tokens_ = 0;
    // The sum of the increments given.
    int64_t position_ = 0;
};
