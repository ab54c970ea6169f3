// The search-index forms of NodeID: the node document's "id" and "type"
// fields, the query and terms that find it, and reading it back.
#include "Keldar/Data/NodeClass.h"
#include "Keldar/Data/NodeID.h"
#include "Ostrum/StringUtil.h"
#include "Tarsik/LuceneDocWriter.h"
#include "Tarsik/LuceneHelpers.h"

boost::shared_ptr<Lucene::Term> NodeID::NodeType::getModelTypeTerm() const
{
    return Lucene::newTerm(wFIELD_modelType, Lucene::toUnicode(getModelType()));
}

NodeID::operator boost::shared_ptr<Lucene::Document>() const
{
    const Lucene::DocumentPtr document = Lucene::newDocument();
    LuceneDocWriter writer(document);
    writer.add(wFIELD_value, static_cast<std::int64_t>(getValue()), true,
               Lucene::AbstractField::INDEX_NOT_ANALYZED);
    // Left unanalysed so that the whole name stays one term, the one getModelTypeTerm() looks up.
    writer.add(wFIELD_modelType, getModelType(), true, Lucene::AbstractField::INDEX_NOT_ANALYZED);
    return document;
}

NodeID::operator boost::shared_ptr<Lucene::Query>() const
{
    // Both clauses are needed: Library-5 and ChannelNode-5 hold the same "id" and differ only in
    // "type".
    return Lucene::newBooleanAndQuery(Lucene::newLongRangeQuery(wFIELD_value, getValue(), getValue()),
                                      Lucene::newTermQuery(getType().getModelTypeTerm()));
}

boost::shared_ptr<Lucene::Term> NodeID::getValueTerm() const
{
    // Prefix coding is Lucene's term form for numbers; the plain decimal text "12" would be a
    // different term.
    return Lucene::newTerm(wFIELD_value, Lucene::longToPrefixCoded(getValue()));
}

NodeIDPtr NodeID::construct(Lucene::Document& document)
{
    const std::string modelType = Lucene::toUTF8(Lucene::getFieldValue(document, wFIELD_modelType));
    // Parsed before the type name is resolved, so a malformed "id" throws even when the type is
    // unknown too.
    const value_t value = StringUtil::toLong(Lucene::getFieldValue(document, wFIELD_value));
    return NodeClass::withModelName(modelType).makeNodeID(value);
}
