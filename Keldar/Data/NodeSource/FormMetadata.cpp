/*
 * Gives typed access to the JSON object of one form instance: text keys go straight through the
 * base class's string calls, while ids, flags and dates are converted anew on each read. Numeric
 * ids are written as text, and readers fall back to a default such as 0, -1 or false. Methods that
 * need several reads of one state take a Guard first; the calls nested inside lock again, which
 * needs the lock to be recursive. The node lives apart from the JSON: make or getNode sets it, and
 * replacing the content leaves it alone.
 */
#include "Keldar/Data/NodeSource/FormMetadata.h"

#include "Keldar/Data/Metadata.h"
#include "Keldar/Data/NodeSource/FormsSource.h"
#include "Keldar/Data/ServerMetadata.h"
#include "Keldar/JSON/JsonMapping.h"
#include "Ostrum/Debug/Channel.h"
#include "Ostrum/StringUtil.h"
#include "Ostrum/Time.h"

#include <boost/make_shared.hpp>

#include <cmath>
#include <cstdlib>
#include <limits>

namespace {

const char* const kFormMetadataChannel = "FormsSource";
const char* const kFormMetadataId = "id";

// The leading decimal integer of the text, as strtoll reads it; 0 when the
// text does not begin with one.
std::int64_t formMetadataLeadingInteger(const std::string& text)
{
    // Reading stops at the first character after the digits, so "12abc" gives 12 and "abc" gives
    // 0; a number beyond 64 bits comes back as the nearest limit.
    return static_cast<std::int64_t>(std::strtoll(text.c_str(), nullptr, 10));
}

} // namespace

const std::string FormMetadata::FORM_LIBRARY_ID = "formLibraryId";
const std::string FormMetadata::READ_ONLY = "readOnly";
const std::string FormMetadata::SUBMITTED = "submitted";
const std::string FormMetadata::_TRUE = "true";

FormMetadata::FormMetadata() = default;

FormMetadata::FormMetadata(const boost::shared_ptr<JsonWrapper>& wrapper) : JsonBackedModelObject(wrapper) {}

FormMetadata::~FormMetadata() = default;

boost::shared_ptr<FormMetadata> FormMetadata::make(const boost::shared_ptr<JsonWrapper>& wrapper)
{
    return boost::make_shared<FormMetadata>(wrapper);
}

boost::shared_ptr<FormMetadata> FormMetadata::make(const NodePtr& node)
{
    const std::string text = node->getMetadata().getServerMetadata().getJson();
    const JsonWrapperPtr json = text.empty() ? JsonWrapper::make() : JsonWrapper::make(text);
    const boost::shared_ptr<FormMetadata> record = boost::make_shared<FormMetadata>(json);
    // No lock is needed yet: no other thread can reach the record before it is returned.
    record->node_ = node;
    return record;
}

// The #key operator turns the list entry into the JSON key, so X(title) yields gettitle reading
// "title"; renaming an entry also changes the key that is read and written.
#define KELDAR_FORM_METADATA_TEXT_KEY(key)                                                         \
    std::string FormMetadata::get##key() const { return getString(#key); }                          \
    bool FormMetadata::has##key() const { return hasKey(#key); }                                     \
    bool FormMetadata::remove##key() { return removeKey(#key); }                                     \
    void FormMetadata::set##key(const std::string& value) { setString(#key, value); }

KELDAR_FORM_METADATA_TEXT_KEYS(KELDAR_FORM_METADATA_TEXT_KEY)

#undef KELDAR_FORM_METADATA_TEXT_KEY

std::int64_t FormMetadata::getid() const
{
    return formMetadataLeadingInteger(getString(kFormMetadataId));
}

bool FormMetadata::hasid() const
{
    return hasKey(kFormMetadataId);
}

bool FormMetadata::removeid()
{
    return removeKey(kFormMetadataId);
}

void FormMetadata::setid(std::int64_t id)
{
    setString(kFormMetadataId, StringUtil::toString(static_cast<long long>(id)));
}

std::int64_t FormMetadata::getformLibraryId() const
{
    // Held across the type check and the read, so another thread cannot change the value's type
    // between them.
    Guard guard(*this);
    if (!hasKey(FORM_LIBRARY_ID)) {
        return -1;
    }
    switch (valueType(FORM_LIBRARY_ID)) {
    case JsonMapping::str_type: {
        const std::string text = getString(FORM_LIBRARY_ID);
        // Text "42" gives 42 and empty text -1, but text with no leading number, such as "abc",
        // gives 0.
        return text.empty() ? -1 : formMetadataLeadingInteger(text);
    }
    case JsonMapping::int_type:
        return getInt64_t(FORM_LIBRARY_ID);
    case JsonMapping::real_type: {
        // 12.9 becomes 12 and -3.7 becomes -3. The negated range test below also catches NaN, for
        // which both comparisons are false, and its bounds lie just inside the 64-bit limits of
        // about 9.22e18, so the cast is defined.
        const double value = std::trunc(getDouble(FORM_LIBRARY_ID));
        // Outside the 64-bit range no truncation is defined; no library has
        // such an id.
        if (!(value >= -9.2e18 && value <= 9.2e18)) {
            return -1;
        }
        return static_cast<std::int64_t>(value);
    }
    default:
        return -1;
    }
}

void FormMetadata::setformLibraryId(std::int64_t id)
{
    setString(FORM_LIBRARY_ID, StringUtil::toString(static_cast<long long>(id)));
}

bool FormMetadata::getReadOnly() const
{
    const std::string text = getString(READ_ONLY);
    return !text.empty() && StringUtil::toLower(text) == _TRUE;
}

std::int64_t FormMetadata::getSubmitted() const
{
    Guard guard(*this);
    // An integer 0 is treated like a missing one and goes on to the text reading.
    if (const std::int64_t millis = getInt64_t(SUBMITTED)) {
        return millis;
    }
    const std::string text = getString(SUBMITTED);
    if (text.empty()) {
        return 0;
    }
    const boost::optional<Time::UTCTimePoint> time = Time::timeFrom8601String(text);
    return time ? Time::toInt64Millis(*time) : 0;
}

NodeIDPtr FormMetadata::getNodeID() const
{
    return NodeID::makeFormInstanceNodeID(getid());
}

NodePtr FormMetadata::getNode()
{
    Guard guard(*this);
    if (node_) {
        return node_;
    }
    const NodePtr node = boost::make_shared<Node>(*getNodeID(), std::string(), std::string());
    node->setNodeType(Node::NODE_TYPE_FILE);
    node->setAddedTime(Time::toInt64Millis(Time::currentUTCTime()));
    const std::string title = gettitle();
    node->setTitle(title.empty() ? FormsSource::generateDraftTitleStamp() : title);
    node->setState(getstate());
    // Stored only once it is fully set up, so an exception on the way leaves the record without a
    // node and the next call starts afresh.
    node_ = node;
    return node_;
}

void FormMetadata::updateFromJsonString(const std::string& text)
{
    Guard guard(*this);
    // With exceptions off, a text that does not parse yields a value that is no object, so one
    // check covers broken text as well as arrays and plain values.
    JsonValue value = JsonValue::parse(text, nullptr, /*allow_exceptions=*/false);
    if (!value.is_object()) {
        // The JSON layer's own report of the text; the record keeps its
        // metadata.
        const JsonWrapper report(text);
        return;
    }
    JsonObject& object = value.get_ref<JsonObject&>();
    const std::string currentId = getString(kFormMetadataId);
    if (hasid() && !currentId.empty()) {
        const auto sent = object.find(kFormMetadataId);
        // Compared as exact text: with the current id "12", an id sent as "012" or as the number
        // 12 is refused, while a text with no id at all passes this check.
        if (sent != object.end() && !(sent->second.is_string() && sent->second.get_ref<const std::string&>() == currentId)) {
            ZYR_ERROR(kFormMetadataChannel, "Refused form metadata for instance {0}: it names another id {1}",
                      currentId, StringUtil::sanitizeForConsole(sent->second.dump()));
            return;
        }
    }
    // The parsed object is moved, not copied, so neither value nor object may be read after this
    // line.
    adoptObject(boost::make_shared<JsonObject>(std::move(object)));
}
