#include "Tarsik/LuceneDocWriter.h"

#include "Tarsik/LuceneHelpers.h"

namespace {

Lucene::AbstractField::Store storeOf(bool store)
{
    return store ? Lucene::AbstractField::STORE_YES : Lucene::AbstractField::STORE_NO;
}

} // namespace

LuceneDocWriter::LuceneDocWriter(const Lucene::DocumentPtr& document)
    : document_(document)
{
}

LuceneDocWriter::~LuceneDocWriter() = default;

void LuceneDocWriter::add(const Lucene::String& name, const Lucene::String& value, bool store,
                          Lucene::AbstractField::Index index)
{
    if (value.empty()) {
        return;
    }
    document_->add(Lucene::newLucene<Lucene::Field>(name, value, storeOf(store), index));
}

void LuceneDocWriter::add(const Lucene::String& name, const std::string& value, bool store,
                          Lucene::AbstractField::Index index)
{
    if (value.empty()) {
        return;
    }
    add(name, Lucene::toUnicode(value), store, index);
}

void LuceneDocWriter::add(const Lucene::String& name, std::int64_t value, bool store,
                          Lucene::AbstractField::Index index)
{
    Lucene::NumericFieldPtr field = Lucene::newLucene<Lucene::NumericField>(
        name, Lucene::NumericUtils::PRECISION_STEP_DEFAULT, storeOf(store),
        index != Lucene::AbstractField::INDEX_NO);
    field->setLongValue(value);
    document_->add(field);
}
