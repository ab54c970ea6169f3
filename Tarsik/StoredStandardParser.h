#pragma once
// Reads the fields of a stored token stream, the server's pre-analysed form
// of a name or a document text: groups separated by one space, fields inside
// a group separated by colons, no escapes. The parser reads one character at
// a time from the reader it was given and remembers only whether the current
// group has ended; it holds, and skips, no more than the index's longest term
// (Lucene++'s DocumentsWriter::MAX_TERM_LENGTH) of one field or group, so an
// endless field costs a bounded read, not the whole text. Malformed input is reported by the three exceptions below
// (no message text); the tokenizer ends its stream on any of them. Owned by
// one tokenizer, used by one thread.

#include "Ostrum/ExceptionBase.h"

#include <lucene++/LuceneHeaders.h>

#include <boost/optional/optional.hpp>

#include <cstdint>

class StoredStandardParser {
public:
    // A field asked for after its group ended (also how the stream's end shows).
    class NotEnoughFields : public Zyr::ExceptionBase {};
    // A character other than a leading minus sign or a digit in a number
    // field, a number that does not fit in 32 bits, or a text field (or the
    // skipped rest of a group) longer than the index's longest term, where
    // reading stops.
    class BadInput : public Zyr::ExceptionBase {};
    // An empty number field without a default.
    class EmptyNotAllowed : public Zyr::ExceptionBase {};

    explicit StoredStandardParser(Lucene::ReaderPtr reader);

    bool isGroupEnded() const;

    // Characters up to a space, a colon or the end (not included); throws
    // NotEnoughFields when the group has already ended.
    Lucene::String readString();
    // An optionally negative decimal number; an empty field answers the
    // default or throws EmptyNotAllowed.
    int32_t readInteger(const boost::optional<int32_t>& defaultValue = boost::none);
    // Drops the rest of the current group, then starts the next one.
    void skipToNextGroup();

private:
    // Sets the group flag from the character that stopped a field.
    void endField(int32_t stop);

    Lucene::ReaderPtr reader_;
    bool groupEnded_ = false;
};
