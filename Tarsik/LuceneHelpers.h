#pragma once
// Thin, stateless builders of Lucene++ objects that the core uses instead of
// constructing library objects by hand, so that every caller gets the same
// clause occurrences, bounds and conversions. They live in the namespace
// Lucene beside the library's classes. Any thread may call them; library
// exceptions pass through unchanged.

#include <lucene++/LuceneHeaders.h>

#include <cstdint>
#include <string>

namespace Lucene {

DocumentPtr newDocument();
TermPtr newTerm(const String& field, const String& text);
QueryPtr newTermQuery(const TermPtr& term);
// "*" and "?" in the term text are wildcards.
QueryPtr newWildcardQuery(const TermPtr& term);

// Numeric range over a 64-bit field, both ends included, default precision step.
QueryPtr newLongRangeQuery(const String& field, std::int64_t lower, std::int64_t upper);

// The half-open range [lower, upper) over a 64-bit field. Both bounds go in
// as 64-bit values: a range of int bounds is an int range and matches nothing
// on a long field.
QueryPtr queryForRange(const String& field, std::int64_t lower, std::int64_t upper);

// Both queries as required clauses, in argument order.
BooleanQueryPtr newBooleanAndQuery(const QueryPtr& a, const QueryPtr& b);
// Both queries as optional clauses, in argument order.
BooleanQueryPtr newBooleanOrQuery(const QueryPtr& a, const QueryPtr& b);
// a required, b prohibited.
BooleanQueryPtr newBooleanAndNotQuery(const QueryPtr& a, const QueryPtr& b);

// Lucene++ makes some objects that all searches share (the empty result,
// the field cache) on first use, without a lock. Runs, once per process and
// before it returns to any caller, a sorted and an unsorted search over a
// small index in memory, so that searches on several threads find those
// objects made. Whether that search ran; an error is only answered, as a
// later search meets it again.
bool prepareSharedSearchObjects();

String toUnicode(const std::string& utf8);
std::string toUTF8(const String& text);

// The stored text of the document's field; a document without the field
// fails the null-pointer check (Zyr::NullPointerException).
String getFieldValue(Document& document, const String& field);

// The full-precision (shift 0) prefix-coded text of a 64-bit value: the term
// under which a numeric field is indexed at full precision.
String longToPrefixCoded(std::int64_t value);

} // namespace Lucene
