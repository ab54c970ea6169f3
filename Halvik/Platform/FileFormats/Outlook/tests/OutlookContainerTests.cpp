/*
 * Builds Outlook message files with chosen sector sizes and layouts, parses them with
 * OutlookMsgParser and checks that the content does not depend on where sectors lie. A typical
 * test fills a MsgBuilder, sets options on its writer, calls build, and only then reads the
 * layout, since that describes where the build put things. Several tests patch the built bytes
 * before parsing. The helpers at the top turn a parse into plain strings or bytes, so that results
 * from differently laid out files can be compared directly.
 */
#include "Halvik/Platform/FileFormats/Outlook/OutlookMsgParser.h"
#include "Halvik/Platform/FileFormats/Outlook/tests/OutlookTestFiles.h"
#include "TestSupport/Outlook/MsgBuilder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>

using Halvik::ByteArray;
using Halvik::OutlookMsgParser;
using Halvik::UnsupportedFileType;
using VelmorTest::ChainOrder;
using VelmorTest::CompoundFileWriter;
using VelmorTest::MsgBuilder;
using VelmorTest::outlookParser;
using VelmorTest::outlookPattern;

namespace {

// The two attachments fall on either side of the 4096-byte cutoff: 5000 bytes go to regular
// sectors, 300 bytes to the mini stream. The second has only the 0x3704 name, so the digest
// reaches it through its fallback from longFilename to filename.
void containerSampleMessage(MsgBuilder& builder)
{
    auto& message = builder.message();
    message.unicode(0x0037, "Quarterly figures").string8(0x1000, "Plain body").unicode(0x0C1F, "ann@lab.test");
    message.recipient().unicode(0x3001, "Bo").unicode(0x39FE, "bo@lab.test").fixed(0x0003, 0x0C15, 1);
    auto& attachment = message.attachment();
    attachment.binary(0x3701, outlookPattern(5000)).unicode(0x3707, "figures.xlsx");
    message.attachment().binary(0x3701, outlookPattern(300, 2)).unicode(0x3704, "small.txt");
}

// Starting from 0u keeps the running sum in unsigned int; 5000 bytes add up to at most 5000 * 255
// = 1275000.
std::string containerSum(const ByteArray& bytes)
{
    return std::to_string(std::accumulate(bytes.begin(), bytes.end(), 0u));
}

// Absent values become "-", so a lost field shows up as a differing string instead of an
// exception. The recorded length and the number of bytes really read are both written out, as in
// "small.txt/300/300/...", which exposes a mismatch between them.
std::vector<std::string> containerDigest(OutlookMsgParser& parser)
{
    const auto fields = parser.parseData()->fields;
    std::vector<std::string> out{fields->subject.value_or("-"), fields->bodyText.value_or("-"),
                                 fields->fromEmail.value_or("-")};
    for (const auto& r : fields->recipients)
        out.push_back(r->name.value_or("-") + "/" + r->email.value_or("-") + "/" + std::to_string(int(r->type)));
    for (const auto& a : fields->attachments) {
        const ByteArray data = parser.getAttachmentData(*a)->byteArray();
        out.push_back(a->longFilename.value_or(a->filename.value_or("-")) + "/" + std::to_string(a->contentLength) +
                      "/" + std::to_string(data.size()) + "/" + containerSum(data));
    }
    return out;
}

// The content of a stream entry found by name, as bytes.
ByteArray containerStreamBytes(OutlookMsgParser& parser, const std::string& name)
{
    for (const auto& entry : parser.parseData()->propertyData) {
        if (entry && entry->name == name) {
            // The explicit "0102" asks for binary whatever type the name carries. If no byte array
            // comes back the result is empty, and the caller's comparison with a non-empty pattern
            // fails.
            const auto value = parser.getFieldValue(*entry, "0102");
            if (const auto* bytes = std::get_if<ByteArray>(&value))
                return *bytes;
            return {};
        }
    }
    ADD_FAILURE() << "no entry " << name;
    return {};
}

} // namespace

TEST(OutlookContainer, BothSectorSizesGiveTheSameMessage)
{
    std::vector<std::vector<std::string>> digests;
    for (int sectorSize : {512, 4096}) {
        MsgBuilder builder(sectorSize);
        containerSampleMessage(builder);
        auto parser = outlookParser(builder.build());
        const auto header = parser->parseData();
        EXPECT_EQ(header->bigBlockSize, sectorSize);
        // A sector number takes four bytes, so 512-byte sectors hold 128 and 4096-byte sectors
        // 1024. A DIFAT sector gives its last slot to the link to the next one, leaving 127 or
        // 1023.
        EXPECT_EQ(header->bigBlockLength, sectorSize / 4);
        EXPECT_EQ(header->xBlockLength, sectorSize / 4 - 1);
        digests.push_back(containerDigest(*parser));
    }
    EXPECT_EQ(digests[0], digests[1]);
    // Comparing the two digests alone would miss an error common to both sector sizes, so one is
    // also held against literal values.
    EXPECT_EQ(digests[0], (std::vector<std::string>{"Quarterly figures", "Plain body", "ann@lab.test", "Bo/bo@lab.test/1",
                                                    "figures.xlsx/5000/5000/" + containerSum(outlookPattern(5000)),
                                                    "small.txt/300/300/" + containerSum(outlookPattern(300, 2))}));
}

TEST(OutlookContainer, FatSectorListFollowsHeaderAndDifat)
{
    // The header itself lists 109 FAT sectors, and DIFAT sectors list the rest. 100 needs none;
    // 250 leaves 141, which is 127 + 14 and so two sectors; 1100 leaves 991, which fits the 1023
    // slots of one 4096-byte sector.
    const struct {
        int sectorSize;
        int batCount;
        int xbatCount;
    } cases[] = {{512, 100, 0}, {512, 250, 2}, {4096, 1100, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.batCount);
        MsgBuilder builder(c.sectorSize);
        builder.message().unicode(0x0037, "padded");
        builder.writer().minimumFatSectors = c.batCount;
        auto parser = outlookParser(builder.build());
        const auto header = parser->parseData();
        EXPECT_EQ(header->batCount, c.batCount);
        EXPECT_EQ(header->xbatCount, c.xbatCount);
        EXPECT_EQ(header->batData, builder.writer().layout().fatSectors);
        EXPECT_EQ(header->fields->subject, "padded");
    }
}

TEST(OutlookContainer, EndNumberStopsOnlyItsDifatSector)
{
    MsgBuilder builder(512);
    builder.message().unicode(0x0037, "padded");
    builder.writer().minimumFatSectors = 250;
    ByteArray bytes = builder.build();
    const auto& layout = builder.writer().layout();
    ASSERT_EQ(layout.difatSectors.size(), 2u);
    CompoundFileWriter::setUint32(bytes, builder.writer().sectorOffset(layout.difatSectors[0]) + 50 * 4,
                                  CompoundFileWriter::endOfChain);
    auto parser = outlookParser(bytes);
    const auto header = parser->parseData();
    // 109 from the header, 50 of the first sector's 127, still 14 from the second.
    std::vector<std::uint32_t> expected(layout.fatSectors.begin(), layout.fatSectors.begin() + 159);
    // The second DIFAT sector's numbers begin at index 109 + 127 = 236. The 77 numbers from 159 to
    // 235 drop out, and the parse carries on without them.
    expected.insert(expected.end(), layout.fatSectors.begin() + 236, layout.fatSectors.end());
    EXPECT_EQ(header->batData, expected);
    EXPECT_EQ(header->fields->subject, "padded");
}

TEST(OutlookContainer, OnlyTheShiftsLowByteCounts)
{
    // Bytes 30 and 31 hold the sector shift, low byte first. A low byte of 12 selects 4096; the
    // other values here, 9 and 13, give 512, so 13 is not taken as a power of two. A 12 in the
    // high byte changes nothing.
    const struct {
        int sectorSize;
        std::uint8_t low, high;
        int expected;
    } cases[] = {{512, 9, 0, 512}, {512, 13, 0, 512}, {512, 9, 12, 512}, {4096, 12, 0, 4096}, {4096, 12, 1, 4096}};
    for (const auto& c : cases) {
        SCOPED_TRACE(int(c.low) * 256 + c.high);
        MsgBuilder builder(c.sectorSize);
        builder.message().unicode(0x0037, "shift");
        ByteArray bytes = builder.build();
        bytes[30] = c.low;
        bytes[31] = c.high;
        auto parser = outlookParser(bytes);
        const auto header = parser->parseData();
        EXPECT_EQ(header->bigBlockSize, c.expected);
        EXPECT_EQ(header->fields->subject, "shift");
    }
}

TEST(OutlookContainer, RegularStreamReadsInChainOrder)
{
    for (ChainOrder order : {ChainOrder::Reverse, ChainOrder::Shuffled}) {
        MsgBuilder builder(512);
        builder.message().binary(0x1001, outlookPattern(5000)).binary(0x1002, outlookPattern(4096, 3));
        builder.writer().regularOrder = order;
        auto parser = outlookParser(builder.build());
        const auto& chain = builder.writer().layout().streamSectors.at(builder.entryId("__substg1.0_10010102"));
        // 5000 bytes need ten 512-byte sectors, the last one partly filled. The unsorted check
        // that follows proves the precondition: on an ascending chain, a reader that ignored the
        // links could pass.
        ASSERT_EQ(chain.size(), 10u);
        EXPECT_FALSE(std::is_sorted(chain.begin(), chain.end()));
        EXPECT_EQ(containerStreamBytes(*parser, "__substg1.0_10010102"), outlookPattern(5000));
        EXPECT_EQ(containerStreamBytes(*parser, "__substg1.0_10020102"), outlookPattern(4096, 3));
    }
}

TEST(OutlookContainer, MiniStreamOnScatteredSectorsYieldsItsBytes)
{
    MsgBuilder builder(512);
    auto& message = builder.message();
    // Each 300-byte stream takes five 64-byte mini sectors, sixty in all. With the 4 + 1 + 2 of
    // the streams below that makes 67, or 4288 bytes, which spreads the mini stream over more than
    // eight regular sectors.
    for (int i = 0; i < 12; ++i)
        message.binary(std::uint16_t(0x6000 + i), outlookPattern(300, unsigned(i + 10)));
    message.binary(0x1003, outlookPattern(200, 5)).binary(0x1004, outlookPattern(64, 6)).binary(0x1005, outlookPattern(65, 7));
    // Both orders are scrambled because a mini read goes through two chains: the mini FAT gives
    // the next mini sector, and the root's chain gives the regular sector that holds it.
    builder.writer().miniOrder = ChainOrder::Shuffled;
    builder.writer().rootOrder = ChainOrder::Reverse;
    auto parser = outlookParser(builder.build());
    const auto& layout = builder.writer().layout();
    const auto& mini = layout.miniSectors.at(builder.entryId("__substg1.0_10030102"));
    ASSERT_EQ(mini.size(), 4u);
    EXPECT_FALSE(std::is_sorted(mini.begin(), mini.end()));
    EXPECT_GE(layout.rootChain.size(), 8u);
    EXPECT_FALSE(std::is_sorted(layout.rootChain.begin(), layout.rootChain.end()));
    EXPECT_EQ(containerStreamBytes(*parser, "__substg1.0_10030102"), outlookPattern(200, 5));
    EXPECT_EQ(containerStreamBytes(*parser, "__substg1.0_10040102"), outlookPattern(64, 6));
    EXPECT_EQ(containerStreamBytes(*parser, "__substg1.0_10050102"), outlookPattern(65, 7));
    for (int i = 0; i < 12; ++i)
        EXPECT_EQ(containerStreamBytes(*parser, MsgBuilder::propertyName(std::uint16_t(0x6000 + i), 0x0102)),
                  outlookPattern(300, unsigned(i + 10)));
}

TEST(OutlookContainer, CutoffIsFixedAt4096Bytes)
{
    MsgBuilder builder(512);
    // The sizes sit on both sides of the boundary: 4096 bytes already count as regular, 4095 still
    // as mini. The layout checks confirm the placement before the contents are compared.
    builder.message().binary(0x1006, outlookPattern(4096, 8)).binary(0x1007, outlookPattern(4095, 9));
    auto parser = outlookParser(builder.build());
    const auto& layout = builder.writer().layout();
    EXPECT_TRUE(layout.streamSectors.count(builder.entryId("__substg1.0_10060102")));
    EXPECT_TRUE(layout.miniSectors.count(builder.entryId("__substg1.0_10070102")));
    EXPECT_EQ(containerStreamBytes(*parser, "__substg1.0_10060102"), outlookPattern(4096, 8));
    EXPECT_EQ(containerStreamBytes(*parser, "__substg1.0_10070102"), outlookPattern(4095, 9));
}

TEST(OutlookContainer, DirectoryChainLoopingBackReadsEachSectorOnce)
{
    MsgBuilder builder(512);
    for (int i = 0; i < 9; ++i)
        builder.message().string8(std::uint16_t(0x6100 + i), "value " + std::to_string(i));
    builder.message().unicode(0x0037, "looped");
    builder.writer().directoryOrder = ChainOrder::Shuffled;
    ByteArray bytes = builder.build();
    const auto& directory = builder.writer().layout().directorySectors;
    ASSERT_GE(directory.size(), 3u);
    // The last directory sector now links to the first instead of ending the chain. Each 512-byte
    // sector holds four 128-byte entries, so a slot count of four per sector shows that none was
    // read twice.
    builder.writer().setFat(bytes, directory.back(), directory.front());
    auto parser = outlookParser(bytes);
    const auto header = parser->parseData();
    EXPECT_EQ(header->propertyData.size(), directory.size() * 4);
    EXPECT_EQ(header->fields->subject, "looped");
    EXPECT_EQ(header->fields->props.size(), 9u);
}

TEST(OutlookContainer, UnallocatedSlotKeepsItsId)
{
    CompoundFileWriter writer(512);
    const int first = writer.addStream(CompoundFileWriter::rootEntry, "__substg1.0_0037001E", ByteArray{'o', 'n', 'e'});
    // Links name entries by their position in the directory: root 0, first 1, hole 2, second 3.
    // The hole must stay as a null slot, because dropping it would shift second to 2 and break
    // every link past it.
    const int hole = writer.addUnallocated();
    const int second = writer.addStream(CompoundFileWriter::rootEntry, "__substg1.0_1000001E", ByteArray{'t', 'w', 'o'});
    auto parser = outlookParser(writer.build());
    const auto header = parser->parseData();
    ASSERT_EQ(header->propertyData.size(), 4u);
    EXPECT_EQ(header->propertyData[std::size_t(hole)], nullptr);
    ASSERT_NE(header->propertyData[std::size_t(second)], nullptr);
    EXPECT_EQ(header->propertyData[std::size_t(second)]->name, "__substg1.0_1000001E");
    EXPECT_EQ(header->propertyData[std::size_t(second)]->index, second);
    EXPECT_EQ(header->propertyData[0]->children, (std::vector<std::int64_t>{first, second}));
    EXPECT_EQ(header->fields->subject, "one");
    EXPECT_EQ(header->fields->bodyText, "two");
}

TEST(OutlookContainer, SiblingTreeIsWalkedBreadthFirst)
{
    CompoundFileWriter writer(512);
    std::vector<int> ids;
    for (int i = 0; i < 7; ++i)
        ids.push_back(writer.addStream(CompoundFileWriter::rootEntry, "s" + std::to_string(i), ByteArray{1}));
    ByteArray bytes = writer.build();
    // A balanced tree: 3 at the top, 1 and 5 below it, then 0, 2, 4, 6.
    const auto link = [&](int entry, int left, int right) {
        // Offsets 68 and 72 in an entry are its left and right sibling links, and 0xFFFFFFFF means
        // none. The leaves are linked too, which clears whatever build wrote there.
        writer.setEntryField(bytes, ids[std::size_t(entry)], 68, left < 0 ? 0xFFFFFFFF : std::uint32_t(ids[std::size_t(left)]));
        writer.setEntryField(bytes, ids[std::size_t(entry)], 72, right < 0 ? 0xFFFFFFFF : std::uint32_t(ids[std::size_t(right)]));
    };
    writer.setEntryField(bytes, 0, 76, std::uint32_t(ids[3]));
    link(3, 1, 5);
    link(1, 0, 2);
    link(5, 4, 6);
    for (int leaf : {0, 2, 4, 6})
        link(leaf, -1, -1);
    auto parser = outlookParser(bytes);
    const auto& children = parser->parseData()->propertyData[0]->children;
    // Breadth first gives 3, 1, 5, 0, 2, 4, 6; an in-order walk of the same tree would give 0 to
    // 6.
    EXPECT_EQ(children, (std::vector<std::int64_t>{ids[3], ids[1], ids[5], ids[0], ids[2], ids[4], ids[6]}));
}

TEST(OutlookContainer, SecondParseReturnsTheSameObject)
{
    MsgBuilder builder(512);
    containerSampleMessage(builder);
    OutlookMsgParser parser(VelmorTest::outlookThroughFile(builder.build()));
    // Construction does not parse. The first parseData call fills headerData, and later calls hand
    // out that same object.
    EXPECT_EQ(parser.headerData, nullptr);
    const auto first = parser.parseData();
    EXPECT_EQ(parser.parseData(), first);
    EXPECT_EQ(parser.headerData, first);
}

TEST(OutlookContainer, NonCompoundFilesFailEveryTime)
{
    ByteArray signatureOnly(100, 0);
    std::copy(Halvik::CONST::FILE_HEADER.begin(), Halvik::CONST::FILE_HEADER.end(), signatureOnly.begin());
    const ByteArray seven(Halvik::CONST::FILE_HEADER.begin(), Halvik::CONST::FILE_HEADER.begin() + 7);
    // The inputs are a correct signature with too little after it, a signature cut to seven bytes,
    // wrong content of sufficient length, and nothing at all. A failure leaves headerData null, so
    // the second call fails again instead of returning a half-built header.
    for (const ByteArray& bytes : {signatureOnly, seven, ByteArray(600, 0x41), ByteArray{}}) {
        SCOPED_TRACE(bytes.size());
        auto parser = outlookParser(bytes);
        EXPECT_THROW(parser->parseData(), UnsupportedFileType);
        EXPECT_THROW(parser->parseData(), UnsupportedFileType);
        EXPECT_EQ(parser->headerData, nullptr);
        EXPECT_THROW(parser->getAttachmentData(Halvik::OutlookAttachment()), UnsupportedFileType);
    }
}

TEST(OutlookContainer, TypeSuffixAndIdComeFromTheName)
{
    Halvik::OutlookRawProperty entry;
    // The id is the four characters after the twelve-character prefix, and the type is what
    // follows, upper-cased and at most eight characters long. So "001E-0001" is cut to "001E-000",
    // and names too short to reach these positions give empty strings.
    const struct {
        const char* name;
        const char* fieldClass;
        const char* fieldType;
    } cases[] = {{"__substg1.0_0037001f", "0037", "001F"},
                 {"__substg1.0_37010102", "3701", "0102"},
                 {"__substg1.0_3701000D", "3701", "000D"},
                 {"__substg1.0_1000001E-0001", "1000", "001E-000"},
                 {"__substg1.0", "", ""},
                 {"short", "", ""}};
    for (const auto& c : cases) {
        entry.name = c.name;
        EXPECT_EQ(entry.fieldClass(), c.fieldClass) << c.name;
        EXPECT_EQ(entry.fieldType(), c.fieldType) << c.name;
        // A null file is enough here, as the type is worked out from the entry alone.
        EXPECT_EQ(OutlookMsgParser(nullptr).getFieldType(entry), c.fieldType) << c.name;
    }
}
