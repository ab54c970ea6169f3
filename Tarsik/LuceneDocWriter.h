#pragma once
// Appends typed fields to one index document, in call order. Made on the
// stack for one document; the constructor only keeps the pointer. Not for
// concurrent use on one document.

#include <lucene++/LuceneHeaders.h>

#include <cstdint>
#include <string>

class LuceneDocWriter {
public:
    explicit LuceneDocWriter(const Lucene::DocumentPtr& document);
    virtual ~LuceneDocWriter();

    // A text field (no term vectors); an empty text adds nothing.
    void add(const Lucene::String& name, const Lucene::String& value, bool store,
             Lucene::AbstractField::Index index);
    // UTF-8 text, converted first; empty (as UTF-8) adds nothing.
    void add(const Lucene::String& name, const std::string& value, bool store,
             Lucene::AbstractField::Index index);
    // A 64-bit numeric field with the default precision step, indexed unless
    // the mode is INDEX_NO; its stored form is the decimal text.
    void add(const Lucene::String& name, std::int64_t value, bool store,
             Lucene::AbstractField::Index index);

private:
    Lucene::DocumentPtr document_;
};
