#pragma once
// Appends typed fields to one index document, in call order, with the
// encoding every index document of the client uses: texts as text fields
// (an empty text adds nothing), 64-bit numbers and millisecond counts as
// numeric fields (stored as decimal text), flags as the texts "true" and
// "false", and streamed content as an unstored, analysed reader field.
// Made on the stack for one document; the constructor only keeps the
// pointer. Not for concurrent use on one document.

#include <lucene++/LuceneHeaders.h>

#include <chrono>
#include <cstdint>
#include <string>

class LuceneDocWriter {
public:
    static const Lucene::String LUCENE_TRUE_STRING;
    static const Lucene::String LUCENE_FALSE_STRING;

    explicit LuceneDocWriter(const Lucene::DocumentPtr& document);
    virtual ~LuceneDocWriter();

    // A text field (no term vectors); an empty text adds nothing.
    void add(const Lucene::String& name, const Lucene::String& value, bool store,
             Lucene::AbstractField::Index index);
    // UTF-8 text, converted first; empty (as UTF-8) adds nothing.
    void add(const Lucene::String& name, const std::string& value, bool store,
             Lucene::AbstractField::Index index);
    // Keeps a literal from turning into a flag.
    void add(const Lucene::String& name, const char* value, bool store, Lucene::AbstractField::Index index);
    // A 64-bit numeric field with the default precision step, indexed unless
    // the mode is INDEX_NO; its stored form is the decimal text.
    void add(const Lucene::String& name, std::int64_t value, bool store,
             Lucene::AbstractField::Index index);
    void add(const Lucene::String& name, long long value, bool store, Lucene::AbstractField::Index index);
    // The millisecond count as a 64-bit numeric field.
    void add(const Lucene::String& name, std::chrono::milliseconds value, bool store,
             Lucene::AbstractField::Index index);
    // LUCENE_TRUE_STRING or LUCENE_FALSE_STRING as a text field.
    void add(const Lucene::String& name, bool value, bool store, Lucene::AbstractField::Index index);
    // Read while the document is indexed, never stored, always analysed:
    // other flags are reported as failed checks and the field is added so.
    void add(const Lucene::String& name, const Lucene::ReaderPtr& value, bool store,
             Lucene::AbstractField::Index index);

private:
    Lucene::DocumentPtr document_;
};
