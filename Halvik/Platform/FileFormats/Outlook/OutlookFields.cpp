/*
 * Sorts the properties of a parsed message into named members, and holds the value and code-page
 * helpers this needs. Each setProperty looks at the four-digit property id: ids it knows fill a
 * member, and much of the rest lands in the props map under that id. Several ids can feed one
 * member, so the order in which properties arrive can matter. Compressed RTF takes a longer path
 * through setRTF, which decompresses it and converts it to UTF-8 for the body choice made later.
 */
#include "Halvik/Platform/FileFormats/Outlook/OutlookFields.h"

#include "Halvik/Platform/FileFormats/Outlook/DataStream.h"
#include "Halvik/Platform/FileFormats/Outlook/OutlookMsgParser.h"
#include "Halvik/Platform/FileFormats/Outlook/RtfDecompressor.h"
#include "Halvik/Util/Log.h"

#include <array>
#include <exception>
#include <set>

namespace Halvik {

namespace {

// The text of a value: a text unchanged, bytes as strict UTF-8, nothing for a number.
std::optional<std::string> fieldsAsText(const OutlookValue& value)
{
    if (const auto* text = std::get_if<std::string>(&value))
        return *text;
    if (const auto* bytes = std::get_if<ByteArray>(&value))
        return byteArrayToString(*bytes);
    return std::nullopt;
}

std::size_t fieldsCharacterCount(const std::string& text)
{
    std::size_t n = 0;
    for (unsigned char c : text) {
        // Bytes of the form 10xxxxxx continue a UTF-8 character and are not counted, so a two-byte
        // letter such as U+00E9 counts as one.
        if ((c & 0xC0) != 0x80)
            ++n;
    }
    return n;
}

bool fieldsContainsAt(const std::optional<std::string>& text)
{
    return text && text->find('@') != std::string::npos;
}

// Windows-1252's 0x80..0x9F; 0 where the code page has no character.
constexpr std::array<std::uint16_t, 32> fieldsCp1252High{
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

} // namespace

std::string outlookValueDescription(const OutlookValue& v)
{
    if (const auto* text = std::get_if<std::string>(&v))
        return *text;
    // Bytes are described by their number alone, which keeps large binary values out of the log;
    // texts are given in full.
    if (const auto* bytes = std::get_if<ByteArray>(&v))
        return "<" + std::to_string(bytes->size()) + " bytes>";
    if (const auto* n = std::get_if<std::int32_t>(&v))
        return std::to_string(*n);
    if (const auto* n = std::get_if<std::int16_t>(&v))
        return std::to_string(*n);
    if (const auto* n = std::get_if<std::uint8_t>(&v))
        return std::to_string(int(*n));
    return "nil";
}

const std::vector<MapiPropertyType>& allMapiPropertyTypes()
{
    using T = MapiPropertyType;
    static const std::vector<MapiPropertyType> all{
        T::PT_UNSPECIFIED, T::PT_NULL,        T::PT_SHORT,       T::PT_LONG,       T::PT_FLOAT,     T::PT_DOUBLE,
        T::PT_APPTIME,     T::PT_ERROR,       T::PT_BOOLEAN,     T::PT_OBJECT,     T::PT_I8,        T::PT_UNICODE,
        T::PT_STRING8,     T::PT_SYSTIME,     T::PT_CLSID,       T::PT_BINARY,     T::PT_MV_SHORT,  T::PT_MV_LONG,
        T::PT_MV_FLOAT,    T::PT_MV_DOUBLE,   T::PT_MV_CURRENCY, T::PT_MV_APPTIME, T::PT_MV_LONGLONG,
        T::PT_MV_UNICODE,  T::PT_MV_STRING8,  T::PT_MV_SYSTIME,  T::PT_MV_CLSID,   T::PT_MV_BINARY};
    return all;
}

std::optional<MapiPropertyType> mapiPropertyTypeFromRawValue(int raw)
{
    // Comparing against the list lets an unknown number come back as absent; a plain cast would
    // yield an enum value that has no name.
    for (MapiPropertyType type : allMapiPropertyTypes()) {
        if (int(type) == raw)
            return type;
    }
    return std::nullopt;
}

std::optional<OutlookRecipientType> outlookRecipientTypeFromRawValue(std::int64_t raw)
{
    // The cast below checks nothing, so the range test has to: 5 is accepted, 6 and -1 give no
    // type.
    if (raw < 0 || raw > 5)
        return std::nullopt;
    return OutlookRecipientType(int(raw));
}

std::optional<std::uint32_t> windows1252CodePoint(std::uint8_t byte)
{
    // Outside 0x80 to 0x9F the byte equals its code point. Byte 0 returns here as a present value
    // of 0, so it is not mistaken for the table's 0, which means no character.
    if (byte < 0x80 || byte > 0x9F)
        return byte;
    // Byte 0x93 reads entry 19, which is U+201C; byte 0x81 reads entry 1, a 0, and gives no code
    // point.
    if (const std::uint32_t cp = fieldsCp1252High[byte - 0x80])
        return cp;
    return std::nullopt;
}

std::optional<std::string> windows1252ToUtf8(const ByteArray& bytes)
{
    std::string out;
    out.reserve(bytes.size());
    for (std::uint8_t b : bytes) {
        const std::optional<std::uint32_t> cp = windows1252CodePoint(b);
        // One byte without a character refuses the whole text, so the caller gets either a
        // complete conversion or none.
        if (!cp)
            return std::nullopt;
        appendUtf8(out, *cp);
    }
    return out;
}

void OutlookFields::setProperty(const OutlookRawProperty*, const std::string& fieldClass, const std::string&,
                                const OutlookValue& value)
{
    // A later value for the same id replaces the earlier one.
    props[fieldClass] = value;
}

void OutlookFields::setProperty(const OutlookRawProperty& rawProperty, const OutlookValue& value)
{
    // The raw property's address goes along with its id and type because a setter may need more
    // than the value, as OutlookAttachment's does for the index and block size.
    setProperty(&rawProperty, rawProperty.fieldClass(), rawProperty.fieldType(), value);
}

void OutlookMessageFields::setProperty(const OutlookRawProperty*, const std::string& fieldClass,
                                       const std::string&, const OutlookValue& value)
{
    // Returning here keeps a property without a value from overwriting what an earlier one stored.
    if (!outlookHasValue(value))
        return;
    // Maps an id to the member it fills, so a further plain text field needs just a new row. Three
    // ids share fromName, and the one processed last wins.
    static const std::map<std::string, std::optional<std::string> OutlookMessageFields::*> plainText{
        {"001A", &OutlookMessageFields::messageClass},
        {"1035", &OutlookMessageFields::messageId},
        {"0037", &OutlookMessageFields::subject},
        {"0E1D", &OutlookMessageFields::normalizedSubject},
        {"003D", &OutlookMessageFields::subjectPrefix},
        {"0C1A", &OutlookMessageFields::fromName},
        {"005A", &OutlookMessageFields::fromName},
        {"0042", &OutlookMessageFields::fromName},
        {"3001", &OutlookMessageFields::toName},
        {"0E04", &OutlookMessageFields::displayTo},
        {"0E03", &OutlookMessageFields::displayCc},
        {"0E02", &OutlookMessageFields::displayBcc},
        {"007D", &OutlookMessageFields::headers},
        {"3007", &OutlookMessageFields::creationDate},
        {"3008", &OutlookMessageFields::lastModificationDate},
        {"0039", &OutlookMessageFields::clientSubmitTime},
    };
    // These ids can hold a sender or recipient address. The two sets have no id in common, so the
    // choice between fromEmail and toEmail below is unambiguous.
    static const std::set<std::string> fromIds{"0C1F", "0065", "3FFA", "5D02", "800D", "8008"};
    static const std::set<std::string> toIds{"0076", "5D07", "5D08", "5D0B", "8033", "8000"};

    if (const auto field = plainText.find(fieldClass); field != plainText.end()) {
        this->*(field->second) = fieldsAsText(value);
    } else if (fromIds.count(fieldClass) || toIds.count(fieldClass)) {
        // Only an address with "@" counts; the rest is dropped, not kept.
        const std::optional<std::string> text = fieldsAsText(value);
        if (fieldsContainsAt(text))
            (fromIds.count(fieldClass) ? fromEmail : toEmail) = text;
    } else if (fieldClass == "1013" || fieldClass == "1000") {
        if (outlookTraceOn && fieldClass == "1013")
            Log::debug("Body for " + fieldClass + " value=" + outlookValueDescription(value));
        // The fullest of the body's variants wins.
        const std::optional<std::string> text = fieldsAsText(value);
        std::optional<std::string>& body = fieldClass == "1013" ? bodyHTML : bodyText;
        // The comparison is strict: on equal length the earlier text stays, and an empty text does
        // not make an absent body present. After a body of 5 characters, one of 3 is ignored and
        // one of 8 replaces it. Characters are counted instead of bytes, so text in a multi-byte
        // script gains no advantage.
        if (text && fieldsCharacterCount(*text) > (body ? fieldsCharacterCount(*body) : 0))
            body = text;
    } else if (fieldClass == "1009") {
        if (outlookTraceOn)
            Log::debug("Body for " + fieldClass + " value=" + outlookValueDescription(value));
        setRTF(value);
    } else {
        props[fieldClass] = value;
    }
}

// Fills bodyRTF from compressed bytes. A value of another kind, a failed decompression or a byte
// that Windows-1252 lacks leaves bodyRTF as it was, and the message can still show another body.
void OutlookMessageFields::setRTF(const OutlookValue& value)
{
    const auto* bytes = std::get_if<ByteArray>(&value);
    if (!bytes) {
        if (outlookTraceOn)
            Log::debug("RTF value was not a byte array");
        return;
    }
    try {
        const ByteArray rtf = RtfDecompressor::decompressRtf(*bytes);
        // ASCII passes through this conversion unchanged, so RTF control words such as \fromhtml
        // can still be found in the result.
        if (std::optional<std::string> text = windows1252ToUtf8(rtf))
            bodyRTF = std::move(text);
    } catch (const BaseError&) {
        Log::error("Error decompressing RTF bytes", std::current_exception());
    }
}

void OutlookAttachment::setProperty(const OutlookRawProperty* rawProperty, const std::string& fieldClass,
                                    const std::string&, const OutlookValue& value)
{
    // For the attachment's data only its place and size are noted, and the value itself is not
    // stored. Both come from the raw property, so a call without one falls through to the general
    // handling below.
    if (fieldClass == "3701" && rawProperty) {
        dataId = rawProperty->index;
        contentLength = rawProperty->sizeBlock;
        return;
    }
    static const std::map<std::string, std::optional<std::string> OutlookAttachment::*> texts{
        {"3704", &OutlookAttachment::filename},   {"3707", &OutlookAttachment::longFilename},
        {"370E", &OutlookAttachment::mimeTag},    {"3703", &OutlookAttachment::extension},
        {"3712", &OutlookAttachment::contentId}};
    const auto field = texts.find(fieldClass);
    const auto* text = std::get_if<std::string>(&value);
    // Both conditions are needed: a known id whose value is not a text goes to props and leaves
    // the member alone. Unlike the message's fields, bytes are not converted to text here.
    if (field != texts.end() && text)
        this->*(field->second) = *text;
    else
        props[fieldClass] = value;
}

void OutlookRecipient::setProperty(const OutlookRawProperty*, const std::string& fieldClass, const std::string&,
                                   const OutlookValue& value)
{
    if (outlookTraceOn)
        Log::debug("recipient property name=" + fieldClass + " value=" + outlookValueDescription(value));
    const auto* text = std::get_if<std::string>(&value);
    // The kind of recipient must come as a 32-bit number. A number outside the known range leaves
    // type unchanged, yet the raw value is kept in props either way.
    if (fieldClass == "0C15") {
        if (const auto* number = std::get_if<std::int32_t>(&value)) {
            if (const auto kind = outlookRecipientTypeFromRawValue(*number))
                type = *kind;
        }
        props[fieldClass] = value;
    } else if (text && (fieldClass == "6001" || fieldClass == "3003" || fieldClass == "39FE")) {
        if (text->find('@') != std::string::npos)
            email = *text;
    } else if (text && (fieldClass == "5FF6" || fieldClass == "3001")) {
        name = *text;
    } else {
        props[fieldClass] = value;
    }
}

} // namespace Halvik
