// OutlookMsgParser on a whole message file: the parse, every entry's value
// for each of the four type suffixes, and the data of every attachment at
// every level. Only the reader's own two errors may leave it; a second parse
// returns the same object; attachment data is exactly its stream's size.
// What one parse yields is bounded by the file: all attachments' data
// together by its size (each sector belongs to one stream), the values kept
// by a small multiple of it (a compressed RTF body grows at most eightfold,
// and a Windows-1252 byte takes at most three bytes of UTF-8). The seeds
// include files of a few hundred KiB whose entries name one chain many times
// over, which the reader must refuse rather than multiply.
#include "Halvik/Platform/FileFormats/Outlook/OutlookMsgParser.h"
#include "Halvik/iOS/PlatformIOS/BytesIOS.h"
#include "TestSupport/Fuzz/FuzzTarget.h"
#include "TestSupport/Outlook/MsgBuilder.h"
#include "TestSupport/Outlook/RtfCompressor.h"
#include "TestSupport/Outlook/SharedChainMessage.h"

#include <cstdio>
#include <cstdlib>

namespace {

constexpr std::size_t messageFuzzMaxInput = 512 * 1024;

[[noreturn]] void messageFuzzFail(const char* what)
{
    std::fprintf(stderr, "OutlookMessage fuzz check failed: %s\n", what);
    std::abort();
}

Halvik::ByteArray messageFuzzText(const std::string& text)
{
    return Halvik::ByteArray(text.begin(), text.end());
}

std::string messageFuzzBytes(const Halvik::ByteArray& bytes)
{
    return std::string(bytes.begin(), bytes.end());
}

std::string messageFuzzSample(int sectorSize, int fatSectors, VelmorTest::ChainOrder order)
{
    VelmorTest::MsgBuilder builder(sectorSize);
    builder.writer().minimumFatSectors = fatSectors;
    builder.writer().regularOrder = order;
    builder.writer().miniOrder = order;
    builder.writer().rootOrder = order;
    auto& message = builder.message();
    message.unicode(0x0037, "Überblick Q3")
        .string8(0x1000, "Plain body")
        .unicode(0x0C1F, "ann@lab.test")
        .fixed(0x0040, 0x0039, 132223104000000000ULL)
        .fixed(0x0003, 0x0E07, 1)
        .binary(0x1009, VelmorTest::RtfCompressor::compress(messageFuzzText("{\\rtf1\\ansi\\pard Hello \\b world\\b0\\par}")));
    message.recipient().unicode(0x3001, "Bo").unicode(0x39FE, "bo@lab.test").fixed(0x0003, 0x0C15, 1);
    message.attachment().binary(0x3701, Halvik::ByteArray(fatSectors ? 300 : 4500, 0x5A)).unicode(0x3707, "a.bin");
    auto& inner = message.attachment().unicode(0x3707, "forwarded").embeddedMessage();
    inner.unicode(0x0037, "Inner").fixed(0x0040, 0x0039, 132223104000000000ULL);
    inner.recipient().unicode(0x3001, "Inner recipient");
    inner.attachment().binary(0x3701, Halvik::ByteArray(100, 0x33));
    inner.binary(0x1009, VelmorTest::RtfCompressor::stored(messageFuzzText("{\\rtf1 stored}")));
    message.storage("__nameid_version1.0").binary(0x0002, Halvik::ByteArray(16, 1)).binary(0x0003, Halvik::ByteArray(8, 2));
    const Halvik::ByteArray bytes = builder.build();
    return std::string(bytes.begin(), bytes.end());
}

std::size_t messageFuzzValueBytes(const Halvik::OutlookValue& value)
{
    if (const auto* text = std::get_if<std::string>(&value))
        return text->size();
    if (const auto* bytes = std::get_if<Halvik::ByteArray>(&value))
        return bytes->size();
    return 4;
}

// The bytes of every text, byte value and key the objects keep.
std::size_t messageFuzzKept(const Halvik::OutlookFields& fields)
{
    std::size_t kept = 0;
    for (const auto& [key, value] : fields.props)
        kept += key.size() + messageFuzzValueBytes(value);
    const auto text = [&kept](const std::optional<std::string>& field) { kept += field ? field->size() : 0; };
    if (const auto* message = dynamic_cast<const Halvik::OutlookMessageFields*>(&fields)) {
        for (const auto* field :
             {&message->messageClass, &message->messageId, &message->fromEmail, &message->fromName, &message->toEmail,
              &message->toName, &message->replyToEmail, &message->replyToName, &message->subject,
              &message->normalizedSubject, &message->subjectPrefix, &message->bodyText, &message->displayTo,
              &message->displayCc, &message->displayBcc, &message->bodyRTF, &message->bodyHTML, &message->headers,
              &message->date, &message->clientSubmitTime, &message->creationDate, &message->lastModificationDate})
            text(*field);
    } else if (const auto* attachment = dynamic_cast<const Halvik::OutlookAttachment*>(&fields)) {
        for (const auto* field : {&attachment->filename, &attachment->longFilename, &attachment->mimeTag,
                                  &attachment->extension, &attachment->contentId})
            text(*field);
    } else if (const auto* recipient = dynamic_cast<const Halvik::OutlookRecipient*>(&fields)) {
        text(recipient->name);
        text(recipient->email);
    }
    return kept;
}

void messageFuzzYield(Halvik::OutlookMsgParser& parser, const Halvik::OutlookMessageFields& top, std::size_t size)
{
    std::size_t kept = 0;
    std::size_t attached = 0;
    std::vector<const Halvik::OutlookMessageFields*> pending{&top};
    while (!pending.empty()) {
        const Halvik::OutlookMessageFields* message = pending.back();
        pending.pop_back();
        kept += messageFuzzKept(*message);
        for (const auto& recipient : message->recipients)
            kept += messageFuzzKept(*recipient);
        for (const auto& attachment : message->attachments) {
            kept += messageFuzzKept(*attachment);
            try {
                const Halvik::BytesPtr data = parser.getAttachmentData(*attachment);
                if (data->count() != attachment->contentLength)
                    messageFuzzFail("attachment data is not its stream's size");
                attached += std::size_t(data->count());
            } catch (const Halvik::CouldNotFindAttachmentData&) {
            }
            if (attachment->nestedMessage)
                pending.push_back(attachment->nestedMessage.get());
        }
    }
    if (attached > size)
        messageFuzzFail("the attachments hold more bytes than the file");
    if (kept > 24 * size + 64 * 1024) {
        std::fprintf(stderr, "kept %zu bytes from a file of %zu\n", kept, size);
        messageFuzzFail("the parse kept more than the file can hold");
    }
}

} // namespace

std::vector<std::string> velmorFuzzSeeds()
{
    std::vector<std::string> seeds{
        messageFuzzSample(512, 0, VelmorTest::ChainOrder::Forward),
        messageFuzzSample(512, 0, VelmorTest::ChainOrder::Shuffled),
        messageFuzzSample(4096, 0, VelmorTest::ChainOrder::Reverse),
        messageFuzzSample(512, 112, VelmorTest::ChainOrder::Forward),
        // Entries naming one chain: regular and mini, properties and
        // attachments; the file must be refused.
        messageFuzzBytes(VelmorTest::sharedChainMessage(VelmorTest::SharedChain::properties, 300, 256 * 1024)),
        messageFuzzBytes(VelmorTest::sharedChainMessage(VelmorTest::SharedChain::attachments, 200, 2000)),
        messageFuzzBytes(VelmorTest::sharedChainMessage(VelmorTest::SharedChain::attachments, 40, 96 * 1024, 4096)),
        // The same with each chain named once: a large file that parses.
        messageFuzzBytes(VelmorTest::sharedChainMessage(VelmorTest::SharedChain::attachments, 1, 300 * 1024)),
    };
    std::vector<std::string> kept;
    for (std::string& seed : seeds) {
        if (seed.size() <= messageFuzzMaxInput)
            kept.push_back(std::move(seed));
    }
    return kept;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    Halvik::OutlookMsgParser parser(std::make_shared<Halvik::BytesIOS>(Halvik::ByteArray(data, data + size)));
    try {
        std::shared_ptr<Halvik::OutlookHeaderData> header;
        try {
            header = parser.parseData();
        } catch (const Halvik::UnsupportedFileType&) {
            if (parser.headerData)
                messageFuzzFail("a failed parse left a result");
            return 0;
        }
        if (parser.parseData() != header)
            messageFuzzFail("a second parse gave another object");
        for (const auto& entry : header->propertyData) {
            if (!entry)
                continue;
            for (const char* suffix : {"0003", "001E", "001F", "0102"})
                parser.getFieldValue(*entry, suffix);
        }
        messageFuzzYield(parser, *header->fields, size);
    } catch (const Halvik::UnsupportedFileType&) {
        messageFuzzFail("UnsupportedFileType after a successful parse");
    } catch (const std::exception& e) {
        std::fprintf(stderr, "escaped: %s\n", e.what());
        messageFuzzFail("an unexpected exception escaped");
    }
    return 0;
}
