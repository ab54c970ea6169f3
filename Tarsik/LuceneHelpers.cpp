#include "Tarsik/LuceneHelpers.h"

namespace Lucene {

DocumentPtr newDocument()
{
    return newLucene<Document>();
}

TermPtr newTerm(const String& field, const String& text)
{
    return newLucene<Term>(field, text);
}

QueryPtr newTermQuery(const TermPtr& term)
{
    return newLucene<TermQuery>(term);
}

QueryPtr newLongRangeQuery(const String& field, std::int64_t lower, std::int64_t upper)
{
    return NumericRangeQuery::newLongRange(field, lower, upper, true, true);
}

BooleanQueryPtr newBooleanAndQuery(const QueryPtr& a, const QueryPtr& b)
{
    BooleanQueryPtr query = newLucene<BooleanQuery>();
    query->add(a, BooleanClause::MUST);
    query->add(b, BooleanClause::MUST);
    return query;
}

String toUnicode(const std::string& utf8)
{
    return StringUtils::toUnicode(utf8);
}

std::string toUTF8(const String& text)
{
    return StringUtils::toUTF8(text);
}

String getFieldValue(Document& document, const String& field)
{
    // A missing field is an empty pointer; the checked dereference turns it
    // into Zyr::NullPointerException (the core's assertion handler).
    return document.getFieldable(field)->stringValue();
}

String longToPrefixCoded(std::int64_t value)
{
    return NumericUtils::longToPrefixCoded(value, 0);
}

} // namespace Lucene
