#pragma once
// Typed reads of the stored fields of one index document, the inverse of
// LuceneDocWriter's encodings. A reference form answers whether it stored a
// value and never changes the variable otherwise; an optional form sets the
// optional whenever the field is present (to the value form's answer); a
// value form answers the empty value of its type, with an ERROR line on
// "LuceneDocReader", when the field is absent or unreadable. Nothing throws.
// Made on the stack for one document, used by one thread.

#include <lucene++/LuceneHeaders.h>

#include <boost/optional/optional.hpp>

#include <chrono>
#include <string>

class LuceneDocReader {
public:
    explicit LuceneDocReader(const Lucene::DocumentPtr& document);
    virtual ~LuceneDocReader();

    bool hasField(const Lucene::String& name) const;

    bool read(const Lucene::String& name, Lucene::String& out) const;
    bool read(const Lucene::String& name, std::string& out) const;
    // Decided by the first character: T, t, Y, y true; F, f, N, n false;
    // anything else (or an empty text) is unreadable.
    bool read(const Lucene::String& name, bool& out) const;
    // A whole decimal text: an optional sign and digits, within 64 bits.
    bool read(const Lucene::String& name, long long& out) const;
    bool read(const Lucene::String& name, std::chrono::milliseconds& out) const;

    bool read(const Lucene::String& name, boost::optional<std::string>& out) const;
    bool read(const Lucene::String& name, boost::optional<bool>& out) const;
    bool read(const Lucene::String& name, boost::optional<long long>& out) const;
    bool read(const Lucene::String& name, boost::optional<std::chrono::milliseconds>& out) const;

    // The value forms, for Lucene::String, std::string, bool, long long and
    // std::chrono::milliseconds.
    template <class T>
    T read(const Lucene::String& name) const;

private:
    template <class T>
    bool readOptional(const Lucene::String& name, boost::optional<T>& out) const;

    Lucene::DocumentPtr document_;
};
