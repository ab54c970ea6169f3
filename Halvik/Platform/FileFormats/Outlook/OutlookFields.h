#pragma once
// The message model the Outlook reader fills: a message with its recipients
// and attachments (an attachment may hold a whole message), each keeping the
// properties no field takes in props. Plain objects, built once by the parse
// and read afterwards by one thread at a time.

#include "Halvik/Util/BaseError.h"
#include "Halvik/Util/Bytes.h"

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace Halvik {

class OutlookRawProperty;

// A property's value: none, a text, bytes, or a number (32-bit from a stream
// or a PT_LONG, 16-bit from a PT_SHORT, 8-bit from a PT_BOOLEAN).
using OutlookValue = std::variant<std::monostate, std::string, ByteArray, std::int32_t, std::int16_t, std::uint8_t>;

inline bool outlookHasValue(const OutlookValue& v) { return !std::holds_alternative<std::monostate>(v); }
// For trace lines: the text, the number, or the byte count.
std::string outlookValueDescription(const OutlookValue& v);

enum class MapiPropertyType : std::uint16_t {
    PT_UNSPECIFIED = 0x0000,
    PT_NULL = 0x0001,
    PT_SHORT = 0x0002,
    PT_LONG = 0x0003,
    PT_FLOAT = 0x0004,
    PT_DOUBLE = 0x0005,
    PT_APPTIME = 0x0007,
    PT_ERROR = 0x000A,
    PT_BOOLEAN = 0x000B,
    PT_OBJECT = 0x000D,
    PT_I8 = 0x0014,
    PT_UNICODE = 0x001F,
    PT_STRING8 = 0x001E,
    PT_SYSTIME = 0x0040,
    PT_CLSID = 0x0048,
    PT_BINARY = 0x0102,
    PT_MV_SHORT = 0x1002,
    PT_MV_LONG = 0x1003,
    PT_MV_FLOAT = 0x1004,
    PT_MV_DOUBLE = 0x1005,
    PT_MV_CURRENCY = 0x1006,
    PT_MV_APPTIME = 0x1007,
    PT_MV_LONGLONG = 0x1014,
    PT_MV_UNICODE = 0x101F,
    PT_MV_STRING8 = 0x101E,
    PT_MV_SYSTIME = 0x1040,
    PT_MV_CLSID = 0x1048,
    PT_MV_BINARY = 0x1102,
};

// The 28 named cases, in declaration order.
const std::vector<MapiPropertyType>& allMapiPropertyTypes();
// No case for any other number.
std::optional<MapiPropertyType> mapiPropertyTypeFromRawValue(int raw);

enum class OutlookRecipientType : int { Unknown = 0, To = 1, Cc = 2, Bcc = 3, Resource = 4, Room = 5 };
std::optional<OutlookRecipientType> outlookRecipientTypeFromRawValue(std::int64_t raw);

class CouldNotFindAttachmentData : public BaseError {
public:
    CouldNotFindAttachmentData() = default;
};

class OutlookFields {
public:
    virtual ~OutlookFields() = default;

    // The base keeps the value under the id.
    virtual void setProperty(const OutlookRawProperty* rawProperty, const std::string& fieldClass,
                             const std::string& fieldType, const OutlookValue& value);
    // Id and type from the entry's name.
    void setProperty(const OutlookRawProperty& rawProperty, const OutlookValue& value);

    std::map<std::string, OutlookValue> props;
    bool innerMsgContent = true;
    std::int32_t propertyStreamHeaderSize = 32;
};

class OutlookAttachment;
class OutlookRecipient;

class OutlookMessageFields : public OutlookFields {
public:
    OutlookMessageFields() = default;
    explicit OutlookMessageFields(std::int32_t headerSize) { propertyStreamHeaderSize = headerSize; }

    void setProperty(const OutlookRawProperty* rawProperty, const std::string& fieldClass,
                     const std::string& fieldType, const OutlookValue& value) override;
    using OutlookFields::setProperty;
    // Decompresses a byte value into bodyRTF (Windows-1252); other values
    // and failures leave it as it was.
    void setRTF(const OutlookValue& value);

    // The message as one self-contained XHTML page: a block of header lines
    // (sender, time, To and CC recipients, subject) and the body. The body is
    // the message's own HTML, unchanged and untrusted: scripts, styles and
    // remote references pass through as the sender wrote them. Whoever shows
    // the page renders it with scripts off and remote loads blocked (the
    // desktop preview window does so, in a read-only QTextBrowser). Never
    // fails; see EmailHtmlFormatter.
    std::string formatAsHtml() const;
    // The HTML body when longer than ten characters, else the HTML of an RTF
    // body that carries it (\fromhtml), else the plain text escaped in a pre
    // element; content-id image sources point at the attachments' names.
    std::string bodyNormalizedAsHtml() const;
    // Each src='cid:<id>' (quote, apostrophe or comma around it) whose id is
    // the content id of the first of this message's own attachments with that
    // id becomes src='<its escaped long file name>'; every other one stays.
    std::string replaceCidReferences(const std::string& html) const;

    std::vector<std::shared_ptr<OutlookAttachment>> attachments;
    std::vector<std::shared_ptr<OutlookRecipient>> recipients;
    std::optional<std::string> messageClass = std::string("IPM.Note");
    std::optional<std::string> messageId;
    std::optional<std::string> fromEmail;
    std::optional<std::string> fromName;
    std::optional<std::string> toEmail;
    std::optional<std::string> toName;
    std::optional<std::string> replyToEmail;
    std::optional<std::string> replyToName;
    std::optional<std::string> subject;
    std::optional<std::string> normalizedSubject;
    std::optional<std::string> subjectPrefix;
    std::optional<std::string> bodyText;
    std::optional<std::string> displayTo;
    std::optional<std::string> displayCc;
    std::optional<std::string> displayBcc;
    std::optional<std::string> bodyRTF;
    std::optional<std::string> bodyHTML;
    std::optional<std::string> headers;
    std::optional<std::string> date;
    std::optional<std::string> clientSubmitTime;
    std::optional<std::string> creationDate;
    std::optional<std::string> lastModificationDate;
};

class OutlookAttachment : public OutlookFields {
public:
    OutlookAttachment() { propertyStreamHeaderSize = 8; }

    void setProperty(const OutlookRawProperty* rawProperty, const std::string& fieldClass,
                     const std::string& fieldType, const OutlookValue& value) override;
    using OutlookFields::setProperty;

    std::int64_t dataId = -1;
    std::int32_t contentLength = 0;
    std::optional<std::string> filename;
    std::optional<std::string> longFilename;
    std::optional<std::string> mimeTag;
    std::optional<std::string> extension;
    std::optional<std::string> contentId;
    std::shared_ptr<OutlookMessageFields> nestedMessage;
};

class OutlookRecipient : public OutlookFields {
public:
    OutlookRecipient() { propertyStreamHeaderSize = 8; }

    void setProperty(const OutlookRawProperty* rawProperty, const std::string& fieldClass,
                     const std::string& fieldType, const OutlookValue& value) override;
    using OutlookFields::setProperty;

    std::optional<std::string> name;
    std::optional<std::string> email;
    OutlookRecipientType type = OutlookRecipientType::Unknown;
};

// Strict Windows-1252 to UTF-8: absent when a byte has no character
// (0x81, 0x8D, 0x8F, 0x90, 0x9D).
std::optional<std::string> windows1252ToUtf8(const ByteArray& bytes);
// The code point of one Windows-1252 byte; absent for those five.
std::optional<std::uint32_t> windows1252CodePoint(std::uint8_t byte);

} // namespace Halvik
