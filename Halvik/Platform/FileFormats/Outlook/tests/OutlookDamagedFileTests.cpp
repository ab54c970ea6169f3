// Damaged message files, one per kind of fault: structural faults fail the
// parse, a fault inside one stream leaves that stream without a value, and
// nothing reads outside the data (this suite runs under ASan and UBSan too).
#include "Halvik/Platform/FileFormats/Outlook/OutlookMsgParser.h"
#include "Halvik/Platform/FileFormats/Outlook/tests/OutlookTestFiles.h"
#include "TestSupport/Outlook/MsgBuilder.h"
#include "TestSupport/Outlook/SharedChainMessage.h"
#include "TestSupport/ProcessMemory.h"

#include <gtest/gtest.h>

#include <functional>

using Halvik::ByteArray;
using Halvik::OutlookMsgParser;
using VelmorTest::CompoundFileWriter;
using VelmorTest::MsgBuilder;
using VelmorTest::outlookPattern;

namespace {

constexpr std::uint32_t damagedEnd = CompoundFileWriter::endOfChain;
constexpr std::uint32_t damagedFree = CompoundFileWriter::freeSector;
// The attachment data is 5000 bytes and so lies in ten regular sectors. The other two are below
// the cutoff and lie in the mini stream: 200 bytes over four mini sectors, and the subject within
// one.
const char* const damagedData = "__attach_version1.0_#00000000/__substg1.0_37010102";
const char* const damagedMini = "__substg1.0_10030102";
const char* const damagedSubject = "__substg1.0_0037001F";

// Keeps the builder next to the bytes it produced, because its layout is the map for every patch.
// The setters change only bytes; the layout goes on describing the undamaged file, so later
// lookups in a damage function still find the original sectors.
struct DamagedMessage {
    MsgBuilder builder{512};
    ByteArray bytes;

    explicit DamagedMessage(int fatSectors = 0)
    {
        auto& message = builder.message();
        message.unicode(0x0037, "Intact subject").binary(0x1003, outlookPattern(200, 5));
        message.recipient().unicode(0x3001, "Bo");
        message.attachment().binary(0x3701, outlookPattern(5000)).unicode(0x3707, "data.bin");
        // Has to be set before build. With 250 the file gets two DIFAT sectors, which the DIFAT
        // faults need; 0 asks for no padding.
        builder.writer().minimumFatSectors = fatSectors;
        bytes = builder.build();
    }
    CompoundFileWriter& writer() { return builder.writer(); }
    // The empty path stands for the root entry, which has id 0.
    int id(const char* path) const { return *path ? builder.entryId(path) : 0; }
    std::uint32_t header(std::size_t at) const
    {
        return std::uint32_t(bytes[at]) | (std::uint32_t(bytes[at + 1]) << 8) | (std::uint32_t(bytes[at + 2]) << 16) |
               (std::uint32_t(bytes[at + 3]) << 24);
    }
    // Offsets count from the start of the file: 44 is the number of FAT sectors, 48 the first
    // directory sector, 60 the first mini FAT sector, 68 and 72 the first DIFAT sector and their
    // number, and 76 the first FAT sector's own number.
    void setHeader(std::size_t at, std::uint32_t value) { CompoundFileWriter::setUint32(bytes, at, value); }
    // The field is a byte offset inside the 128-byte directory entry: 68 and 72 are the sibling
    // links, 76 the child link, 116 the start sector and 120 the stream size.
    void setEntry(const char* path, int field, std::uint32_t value) { writer().setEntryField(bytes, id(path), field, value); }
    void setFat(std::uint32_t sector, std::uint32_t next) { writer().setFat(bytes, sector, next); }
    // A stream appears in just one of the two maps, depending on its size. Asking the wrong one
    // throws from at() instead of returning an empty chain.
    const std::vector<std::uint32_t>& sectors(const char* path) { return writer().layout().streamSectors.at(id(path)); }
    const std::vector<std::uint32_t>& miniSectors(const char* path) { return writer().layout().miniSectors.at(id(path)); }
};

// What a case expects: the parse fails; one of the attachment data, the
// 200-byte mini stream or the subject has no value and everything else is
// intact; everything is intact; or the case's own check.
enum class Outcome { unsupported, dataMissing, miniMissing, subjectMissing, parses, own };

// fatSectors goes to the DamagedMessage constructor, before damage runs on the finished bytes. A
// case with Outcome::own must supply check, since calling an empty std::function throws.
struct DamagedCase {
    const char* name;
    std::function<void(DamagedMessage&)> damage;
    Outcome outcome;
    int fatSectors = 0;
    std::function<void(DamagedMessage&, OutlookMsgParser&)> check = {};
};

// An unallocated slot counts as having no value. The id indexes propertyData directly, which works
// because slots keep their directory positions.
bool damagedHasValue(OutlookMsgParser& parser, int id)
{
    const auto& slot = parser.parseData()->propertyData.at(std::size_t(id));
    return slot && Halvik::outlookHasValue(parser.getFieldValue(*slot, slot->fieldType()));
}

} // namespace

TEST(OutlookDamagedFile, EachFaultHasItsOutcome)
{
    const DamagedCase cases[] = {
        {"header cut short", [](DamagedMessage& m) { m.bytes.resize(300); }, Outcome::unsupported},
        {"negative FAT count", [](DamagedMessage& m) { m.setHeader(44, 0x80000000); }, Outcome::unsupported},
        {"negative DIFAT count", [](DamagedMessage& m) { m.setHeader(72, 0xFFFFFFF0); }, Outcome::unsupported},
        {"FAT sector outside the file", [](DamagedMessage& m) { m.setHeader(76, 0x00FFFFFF); }, Outcome::unsupported},
        {"FAT sector free", [](DamagedMessage& m) { m.setHeader(76, damagedFree); }, Outcome::unsupported},
        {"DIFAT sector outside the file", [](DamagedMessage& m) { m.setHeader(68, 0x00FFFFFF); }, Outcome::unsupported, 250},
        {"DIFAT looping on itself with huge counts",
         [](DamagedMessage& m) {
             // The sector's last slot, at byte 127 * 4 = 508, is the link to the next DIFAT
             // sector, and here it names the sector itself. With both counts raised to the largest
             // positive 32-bit value, the counts offer no useful limit on following the loop.
             const auto difat = m.writer().layout().difatSectors.at(0);
             CompoundFileWriter::setUint32(m.bytes, m.writer().sectorOffset(difat) + 127 * 4, difat);
             m.setHeader(44, 0x7FFFFFFF);
             m.setHeader(72, 0x7FFFFFFF);
         },
         Outcome::unsupported, 250},
        {"first directory sector outside the file", [](DamagedMessage& m) { m.setHeader(48, 0x00FFFFFF); }, Outcome::unsupported},
        {"first directory sector free", [](DamagedMessage& m) { m.setHeader(48, damagedFree); }, Outcome::unsupported},
        {"later directory sector outside the file",
         [](DamagedMessage& m) { m.setFat(m.writer().layout().directorySectors.at(0), 0x00FFFFFF); }, Outcome::own, 0,
         [](DamagedMessage&, OutlookMsgParser& parser) {
             // The first sector's four entries stand.
             const auto header = parser.parseData();
             // A 512-byte sector holds 512 / 128 = 4 entries. The subject is among them, but the
             // recipient's storage is not, so the recipient list comes out empty while the parse
             // succeeds.
             EXPECT_EQ(header->propertyData.size(), 4u);
             EXPECT_EQ(header->fields->subject, "Intact subject");
             EXPECT_TRUE(header->fields->recipients.empty());
         }},
        {"stream chain into a free sector", [](DamagedMessage& m) { m.setFat(m.sectors(damagedData).at(3), damagedFree); },
         Outcome::dataMissing},
        {"stream chain out of the file", [](DamagedMessage& m) { m.setFat(m.sectors(damagedData).at(3), 0x00FFFFFF); },
         Outcome::dataMissing},
        {"stream chain ending early", [](DamagedMessage& m) { m.setFat(m.sectors(damagedData).at(3), damagedEnd); },
         Outcome::dataMissing},
        {"stream chain into a FAT sector's mark", [](DamagedMessage& m) { m.setFat(m.sectors(damagedData).at(3), 0xFFFFFFFD); },
         Outcome::dataMissing},
        {"stream chain looping",
         [](DamagedMessage& m) { m.setFat(m.sectors(damagedData).at(5), m.sectors(damagedData).at(1)); },
         Outcome::dataMissing},
        {"stream start outside the file", [](DamagedMessage& m) { m.setEntry(damagedData, 116, 0x00FFFFFF); },
         Outcome::dataMissing},
        {"negative stream size", [](DamagedMessage& m) { m.setEntry(damagedData, 120, 0x80000000); }, Outcome::dataMissing},
        {"stream size past the file", [](DamagedMessage& m) { m.setEntry(damagedData, 120, 0x7FFFFFFF); },
         Outcome::dataMissing},
        {"stream size past its chain", [](DamagedMessage& m) { m.setEntry(damagedData, 120, 6000); }, Outcome::dataMissing},
        {"mini sector beyond the mini stream", [](DamagedMessage& m) { m.setEntry(damagedMini, 116, 5000); },
         Outcome::miniMissing},
        {"mini chain looping",
         [](DamagedMessage& m) {
             // The 200-byte stream uses mini sectors 0 to 3 of its chain. Sending the third back
             // to the first means that the fourth is never reached.
             m.writer().setMiniFat(m.bytes, m.miniSectors(damagedMini).at(2), m.miniSectors(damagedMini).at(0));
         },
         Outcome::miniMissing},
        {"mini chain ending early",
         [](DamagedMessage& m) { m.writer().setMiniFat(m.bytes, m.miniSectors(damagedMini).at(1), damagedEnd); },
         Outcome::miniMissing},
        {"mini chain into a free mini sector",
         [](DamagedMessage& m) { m.writer().setMiniFat(m.bytes, m.miniSectors(damagedMini).at(1), damagedFree); },
         Outcome::miniMissing},
        {"mini FAT sector outside the file", [](DamagedMessage& m) { m.setHeader(60, 0x00FFFFFF); }, Outcome::miniMissing},
        {"mini stream's chain looping",
         [](DamagedMessage& m) { m.setFat(m.writer().layout().rootChain.at(0), m.writer().layout().rootChain.at(0)); },
         Outcome::own, 0,
         [](DamagedMessage& m, OutlookMsgParser& parser) {
             // Mini sectors in the mini stream's first sector still read,
             // those past it have no value.
             const char* name = "__attach_version1.0_#00000000/__substg1.0_3707001F";
             // Mini sector n starts at byte n * 64 of the mini stream, so n from 0 to 7 lies in
             // its first 512-byte sector. These asserts confirm that the file name sits beyond
             // that sector and the subject inside it; otherwise the expectations below would not
             // follow.
             ASSERT_GE(m.miniSectors(name).at(0) * 64 / 512, 1u);
             ASSERT_EQ(m.miniSectors(damagedSubject).at(0) * 64 / 512, 0u);
             const auto fields = parser.parseData()->fields;
             EXPECT_EQ(fields->subject, "Intact subject");
             EXPECT_EQ(fields->attachments.at(0)->longFilename, std::nullopt);
         }},
        {"mini stream's chain starting in a free sector", [](DamagedMessage& m) { m.setEntry("", 116, damagedFree); },
         Outcome::subjectMissing},
        {"empty mini chain", [](DamagedMessage& m) { m.setEntry(damagedSubject, 116, damagedEnd); }, Outcome::subjectMissing},
        {"no root entry", [](DamagedMessage& m) { m.bytes[m.writer().entryOffset(0) + 66] = 0; }, Outcome::subjectMissing},
        {"root entry of another type", [](DamagedMessage& m) { m.bytes[m.writer().entryOffset(0) + 66] = 7; },
         Outcome::subjectMissing},
        {"sibling link back to a placed entry",
         [](DamagedMessage& m) { m.setEntry(damagedSubject, 68, std::uint32_t(m.id("__properties_version1.0"))); },
         Outcome::parses},
        {"sibling link to the root", [](DamagedMessage& m) { m.setEntry(damagedSubject, 68, 0); }, Outcome::parses},
        {"child link to its own storage",
         [](DamagedMessage& m) {
             // The storage's only child becomes itself, so its streams are no longer reached. The
             // attachment is still listed, but its data cannot be found.
             m.setEntry("__attach_version1.0_#00000000", 76, std::uint32_t(m.id("__attach_version1.0_#00000000")));
         },
         Outcome::dataMissing},
        {"links past the directory", [](DamagedMessage& m) { m.setEntry(damagedSubject, 68, 0x00FFFFFF); }, Outcome::parses},
        {"name length past the name field",
         [](DamagedMessage& m) {
             // Together the two bytes make a length of 0x7FFF, far more than the 64-byte name
             // field. The subject is still expected, so the name has to be read within the field.
             // In the next case a high byte of 0x80 makes the length negative, and the entry is
             // lost instead.
             m.bytes[m.writer().entryOffset(m.id(damagedSubject)) + 64] = 0xFF;
             m.bytes[m.writer().entryOffset(m.id(damagedSubject)) + 65] = 0x7F;
         },
         Outcome::parses},
        {"negative name length",
         [](DamagedMessage& m) { m.bytes[m.writer().entryOffset(m.id(damagedSubject)) + 65] = 0x80; },
         Outcome::subjectMissing},
        {"property stream shorter than its header",
         [](DamagedMessage& m) { m.setEntry("__properties_version1.0", 120, 20); }, Outcome::parses},
        {"file cut inside a stream", [](DamagedMessage& m) { m.bytes.resize(m.writer().sectorOffset(m.sectors(damagedData).at(6)) + 10); },
         Outcome::dataMissing},
    };
    for (const DamagedCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets a freshly built message, so no damage carries over to the next.
        DamagedMessage message(c.fatSectors);
        c.damage(message);
        auto parser = VelmorTest::outlookParser(message.bytes);
        if (c.outcome == Outcome::unsupported) {
            EXPECT_THROW(parser->parseData(), Halvik::UnsupportedFileType);
            EXPECT_THROW(parser->parseData(), Halvik::UnsupportedFileType);
            continue;
        }
        std::shared_ptr<Halvik::OutlookHeaderData> header;
        ASSERT_NO_THROW(header = parser->parseData());
        // A damaged file that parses is kept like any other: the second call returns the same
        // header.
        EXPECT_EQ(parser->parseData(), header);
        if (c.outcome == Outcome::own) {
            c.check(message, *parser);
            continue;
        }
        const auto& fields = *header->fields;
        // Some of the faults behind subjectMissing remove the root entry or the entire mini
        // stream, so nothing beyond the absent subject is checked for them.
        EXPECT_EQ(fields.subject.has_value(), c.outcome != Outcome::subjectMissing);
        if (c.outcome == Outcome::subjectMissing)
            continue;
        // This holds even when the mini FAT cannot be read. "Intact subject" is 14 characters, or
        // 28 bytes in UTF-16, and fits its first 64-byte mini sector without needing a link; the
        // 200-byte stream does need links and loses its value.
        EXPECT_EQ(fields.subject, "Intact subject");
        EXPECT_EQ(damagedHasValue(*parser, message.id(damagedMini)), c.outcome != Outcome::miniMissing);
        ASSERT_EQ(fields.recipients.size(), 1u);
        EXPECT_EQ(fields.recipients[0]->name, "Bo");
        ASSERT_EQ(fields.attachments.size(), 1u);
        const auto& attachment = *fields.attachments[0];
        // Missing data does not remove the attachment from the list; the error comes only when the
        // data is requested. The file name is compared only in the other branch, because the
        // self-linked storage loses its name along with its data.
        if (c.outcome == Outcome::dataMissing) {
            EXPECT_THROW(parser->getAttachmentData(attachment), Halvik::CouldNotFindAttachmentData);
        } else {
            EXPECT_EQ(attachment.longFilename, "data.bin");
            EXPECT_EQ(parser->getAttachmentData(attachment)->byteArray(), outlookPattern(5000));
        }
    }
}

TEST(OutlookDamagedFile, EntriesAreWalkedOnceWhateverTheLinks)
{
    DamagedMessage message;
    // Every entry's siblings point at every other: each still placed once.
    const int count = int(message.writer().layout().directorySectors.size()) * 4;
    for (int id = 1; id < count; ++id) {
        if (message.bytes[message.writer().entryOffset(id) + 66] == 0)
            continue;
        // The left link goes to the next id and the right link to the previous one, wrapping
        // round. With 12 slots, entry 1 points to 2 and 0, and entry 11 to 0 and 10, so the root
        // is also named as a sibling.
        message.writer().setEntryField(message.bytes, id, 68, std::uint32_t((id + 1) % count));
        message.writer().setEntryField(message.bytes, id, 72, std::uint32_t((id + count - 1) % count));
    }
    auto parser = VelmorTest::outlookParser(message.bytes);
    const auto header = parser->parseData();
    std::vector<int> seen(header->propertyData.size(), 0);
    std::vector<const Halvik::OutlookRawProperty*> pending{header->propertyData[0].get()};
    while (!pending.empty()) {
        const auto* storage = pending.back();
        pending.pop_back();
        for (auto child : storage->children) {
            ++seen.at(std::size_t(child));
            pending.push_back(header->propertyData[std::size_t(child)].get());
        }
    }
    // Starts at 1 because the root is nobody's child. A count of 0 is accepted: the rule is that
    // no entry is placed twice, not that each one is reached.
    for (std::size_t id = 1; id < seen.size(); ++id)
        EXPECT_LE(seen[id], 1) << id;
}

TEST(OutlookDamagedFile, DeepNestingNeedsNoRecursion)
{
    MsgBuilder builder(512);
    MsgBuilder::Object* object = &builder.message();
    constexpr int depth = 300;
    // Each round names the current message and then moves into the message embedded in its new
    // attachment. The innermost message, reached after 300 rounds, therefore has no subject, and
    // the check below only requires that it exists.
    for (int level = 0; level < depth; ++level) {
        object->unicode(0x0037, "level " + std::to_string(level));
        object = &object->attachment().embeddedMessage();
    }
    auto parser = VelmorTest::outlookParser(builder.build());
    auto fields = parser->parseData()->fields;
    for (int level = 0; level < depth; ++level) {
        ASSERT_EQ(fields->subject, "level " + std::to_string(level));
        ASSERT_EQ(fields->attachments.size(), 1u);
        fields = fields->attachments[0]->nestedMessage;
        ASSERT_NE(fields, nullptr);
    }
}

namespace {

// The bytes of text and binary values a parse keeps, at every level.
std::size_t damagedKeptBytes(const Halvik::OutlookMessageFields& top)
{
    std::size_t kept = 0;
    // Keys are counted too, so a large number of tiny properties still adds up. Values of other
    // types add only their key.
    auto add = [&kept](const Halvik::OutlookFields& fields) {
        for (const auto& [key, value] : fields.props) {
            kept += key.size();
            if (const auto* text = std::get_if<std::string>(&value))
                kept += text->size();
            else if (const auto* bytes = std::get_if<ByteArray>(&value))
                kept += bytes->size();
        }
    };
    // Nested messages wait on an explicit stack, so their depth does not use up the call stack.
    // The raw pointers are borrowed from the parsed tree, which has to outlive this call.
    std::vector<const Halvik::OutlookMessageFields*> pending{&top};
    while (!pending.empty()) {
        const auto* message = pending.back();
        pending.pop_back();
        add(*message);
        for (const auto& recipient : message->recipients)
            add(*recipient);
        for (const auto& attachment : message->attachments) {
            add(*attachment);
            if (attachment->nestedMessage)
                pending.push_back(attachment->nestedMessage.get());
        }
    }
    return kept;
}

} // namespace

// Entries that name sectors another stream of the file already holds: the
// file is damaged, whatever it would otherwise yield. Four hundred binary
// properties over one 256 KiB chain would keep 100 MB from a file of 330 KiB.
TEST(OutlookDamagedFile, SectorsNamedByTwoStreamsRefuseTheFile)
{
    const struct {
        const char* name;
        std::function<ByteArray()> build;
    } cases[] = {
        {"properties over one regular chain",
         [] { return VelmorTest::sharedChainMessage(VelmorTest::SharedChain::properties, 400, 256 * 1024); }},
        {"attachments over one regular chain",
         [] { return VelmorTest::sharedChainMessage(VelmorTest::SharedChain::attachments, 200, 64 * 1024); }},
        {"properties over one mini chain",
         [] { return VelmorTest::sharedChainMessage(VelmorTest::SharedChain::properties, 300, 4000); }},
        {"attachments over one mini chain, 4096-byte sectors",
         [] { return VelmorTest::sharedChainMessage(VelmorTest::SharedChain::attachments, 100, 3000, 4096); }},
        {"two names, one chain", [] { return VelmorTest::sharedChainMessage(VelmorTest::SharedChain::properties, 2, 5000); }},
        {"a chain that runs into another's",
         [] {
             MsgBuilder builder(512);
             builder.message().binary(0x1004, outlookPattern(5000, 4)).binary(0x1005, outlookPattern(5000, 5));
             ByteArray bytes = builder.build();
             const auto& sectors = builder.writer().layout().streamSectors;
             const auto& first = sectors.at(builder.entryId("__substg1.0_10040102"));
             const auto& second = sectors.at(builder.entryId("__substg1.0_10050102"));
             // The second stream keeps its first four sectors and then runs into the first
             // stream's third. That offers 4 + 8 = 12 sectors where 5000 bytes need ten, so the
             // chain is long enough, and sharing is the only fault.
             builder.writer().setFat(bytes, second.at(3), first.at(2));
             return bytes;
         }},
        {"a stream over the mini stream's own sectors",
         [] {
             MsgBuilder builder(512);
             // 4000 bytes stay below the cutoff and fill 63 mini sectors, 4032 bytes, so the mini
             // stream occupies at least eight regular sectors. The 4096-byte stream needs exactly
             // eight, so once it starts at the root's first sector its chain is not too short.
             builder.message().binary(0x1004, outlookPattern(4000, 4)).binary(0x1005, outlookPattern(4096, 5));
             ByteArray bytes = builder.build();
             builder.writer().setEntryField(bytes, builder.entryId("__substg1.0_10050102"), 116,
                                            builder.writer().layout().rootChain.at(0));
             return bytes;
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const ByteArray bytes = c.build();
        auto parser = VelmorTest::outlookParser(bytes);
        // The peak is reset once the file is built and the parser set up, so building does not
        // count. The limit of 48 * 1024 KiB, checked at the end, covers both parse attempts and is
        // well under the 100 MB that the largest case would keep.
        VelmorTest::resetPeakResident();
        const long before = VelmorTest::peakResidentKiB();
        std::size_t kept = 0;
        try {
            kept = damagedKeptBytes(*parser->parseData()->fields);
            ADD_FAILURE() << "parsed, keeping " << kept << " bytes from " << bytes.size();
        } catch (const Halvik::UnsupportedFileType&) {
        }
        // The refusal must leave no header behind, so that the second call throws again instead of
        // returning partial content.
        EXPECT_EQ(parser->headerData, nullptr);
        EXPECT_THROW(parser->parseData(), Halvik::UnsupportedFileType);
        // What the parse took beyond the file itself (the sanitizers'
        // shadow and quarantine included).
        EXPECT_LT(VelmorTest::peakResidentKiB() - before, 48 * 1024) << bytes.size();
    }
}

// Within the rule: streams of no bytes name no sector (writers give them
// start 0), and a message that only looks alike parses as before.
TEST(OutlookDamagedFile, EmptyStreamsAndDistinctChainsStillParse)
{
    MsgBuilder builder(512);
    builder.message().unicode(0x0037, "Intact subject").binary(0x1006, {}).binary(0x1007, {}).binary(0x1008, {});
    builder.message().attachment().binary(0x3701, outlookPattern(5000)).unicode(0x3707, "data.bin");
    ByteArray bytes = builder.build();
    // All three entries now name sector 0 with a size of 0. The start of an empty stream must not
    // count as a claim on that sector, or these entries would clash with each other.
    for (const char* name : {"__substg1.0_10060102", "__substg1.0_10070102", "__substg1.0_10080102"}) {
        builder.writer().setEntryField(bytes, builder.entryId(name), 116, 0);
        builder.writer().setEntryField(bytes, builder.entryId(name), 120, 0);
    }
    auto parser = VelmorTest::outlookParser(bytes);
    const auto header = parser->parseData();
    EXPECT_EQ(header->fields->subject, "Intact subject");
    for (const char* id : {"1006", "1007", "1008"}) {
        SCOPED_TRACE(id);
        // An empty stream is a value in its own right: the property is present and holds an empty
        // byte array, unlike a damaged stream, which has no value.
        ASSERT_EQ(header->fields->props.count(id), 1u);
        EXPECT_EQ(std::get<ByteArray>(header->fields->props.at(id)), ByteArray{});
    }
    EXPECT_EQ(parser->getAttachmentData(*header->fields->attachments.at(0))->byteArray(), outlookPattern(5000));

    // One name of the chain is its stream.
    const ByteArray single = VelmorTest::sharedChainMessage(VelmorTest::SharedChain::attachments, 1, 64 * 1024);
    auto alone = VelmorTest::outlookParser(single);
    const auto fields = alone->parseData()->fields;
    ASSERT_EQ(fields->attachments.size(), 1u);
    EXPECT_EQ(fields->attachments[0]->longFilename, "part-0.bin");
    EXPECT_EQ(alone->getAttachmentData(*fields->attachments[0])->count(), 64 * 1024);
    // The 65536 bytes of attachment data are not among the kept properties; they are read when
    // getAttachmentData asks for them. What the parse keeps is limited to small values and keys.
    EXPECT_LE(damagedKeptBytes(*fields), 64u);
}
