/*
 * Reads an Outlook message from a compound file held in memory: sector tables first, then
 * directory entries, then a tree over them, and last a walk of that tree that fills the message,
 * its recipients and its attachments. parseData runs these steps in a fixed order, since each uses
 * what earlier ones left in the shared Tables and header data. Stream content is found by
 * following a chain of regular sectors, or of 64-byte mini sectors for streams under 4096 bytes. A
 * broken chain costs one stream its value, while unusable tables or streams that share sectors
 * make the whole parse throw UnsupportedFileType.
 */
#include "Halvik/Platform/FileFormats/Outlook/OutlookMsgParser.h"

#include "Halvik/Util/Date.h"
#include "Halvik/Util/DateFormatter.h"
#include "Halvik/Util/Formatter.h"
#include "Halvik/Util/Log.h"
#include "Halvik/iOS/PlatformIOS/BytesIOS.h"

#include <algorithm>
#include <cstring>
#include <deque>

namespace Halvik {

std::atomic<bool> outlookTraceOn{false};

namespace {

constexpr std::uint32_t msgEndOfChain = 0xFFFFFFFE;
constexpr std::uint32_t msgFreeSector = 0xFFFFFFFF;
constexpr std::int64_t msgMiniSectorSize = 64;
// A stream of 4095 bytes lies in mini sectors, one of 4096 in regular sectors. getFieldValue and
// claimStreams must split at the same size, or streams would be claimed in one table and read
// through the other.
constexpr std::int32_t msgMiniStreamCutoff = 4096;
constexpr std::int64_t msgEntrySize = 128;
// These sector numbers start at offset 76 and fill the header to its end: 76 + 109 x 4 = 512.
constexpr std::int64_t msgHeaderDifatCount = 109;
constexpr std::int64_t msgHeaderSize = 512;
// 100-ns intervals from 1601-01-01 to 1970-01-01.
constexpr std::int64_t msgFileTimeEpoch = 116444736000000000LL;

// The code points of a UTF-8 text from the first'th, at most count of them
// (all with count < 0), ASCII upper-cased; empty when the text has fewer
// than minimum code points.
std::string msgCodePoints(const std::string& text, std::size_t first, std::ptrdiff_t count, std::size_t minimum)
{
    std::vector<std::size_t> starts;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Continuation bytes have the form 10xxxxxx and are skipped, so starts holds one byte
        // offset per code point and the cuts below never split a character.
        if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80)
            starts.push_back(i);
    }
    if (starts.size() < minimum || starts.size() <= first)
        return {};
    const std::size_t from = starts[first];
    std::size_t to = text.size();
    if (count >= 0 && first + std::size_t(count) < starts.size())
        to = starts[first + std::size_t(count)];
    std::string out = text.substr(from, to - from);
    for (char& c : out) {
        if (c >= 'a' && c <= 'z')
            c = char(c - 'a' + 'A');
    }
    return out;
}

bool msgStartsWith(const std::string& text, const char* prefix)
{
    return text.rfind(prefix, 0) == 0;
}

// Hands the entry's whole content to the reader as a stream of its own, so offsets start at 0. A
// broken chain and a range error in the reader both end as no value, which keeps one bad stream
// from ending the parse.
OutlookValue msgExtract(const OutlookMsgParser& parser, const OutlookRawProperty& entry,
                        const ExtractorFieldValue::Reader& reader, bool regular)
{
    std::optional<ByteArray> content = regular ? parser.regularStreamContent(entry) : parser.miniStreamContent(entry);
    if (!content)
        return {};
    DataStream cursor(std::move(*content));
    try {
        return reader(cursor, 0, cursor.size());
    } catch (const DataStreamRangeError&) {
        return {};
    }
}

// The keys are the names TYPE_MAPPING gives. getFieldValue looks them up with at(), which throws
// on an unknown name, so a new name there needs a reader here.
std::map<std::string, ExtractorFieldValue::Reader> msgReaders()
{
    return {
        {"string", [](DataStream& ds, std::int64_t start, std::int64_t length) -> OutlookValue {
             return ds.readUTF8String(start, length);
         }},
        {"unicode", [](DataStream& ds, std::int64_t start, std::int64_t length) -> OutlookValue {
             // The length is in bytes and the call takes 16-bit units; an odd last byte is
             // dropped, so 7 bytes give 3 units.
             return ds.readUCS2String(start, length / 2);
         }},
        {"binary", [](DataStream& ds, std::int64_t start, std::int64_t length) -> OutlookValue {
             // The cursor holds just this stream's content: hand it over whole.
             if (start == 0 && length == ds.size())
                 return std::move(ds.arrayBuffer);
             // Reached for a partial range. The move above empties the cursor, which msgExtract
             // can afford because it drops the cursor right after the call.
             ds.seek(std::int32_t(start));
             return ds.readUint8Array(length);
         }},
        {"int32", [](DataStream& ds, std::int64_t start, std::int64_t) -> OutlookValue {
             ds.seek(std::int32_t(start));
             return ds.readInt32();
         }},
    };
}

} // namespace

// Type suffixes that can be read from a stream; any other, such as 000D, has no value in
// getFieldValue. decodePropertyStream asks for 0102 by that text, so that key must stay.
const std::map<std::string, std::string>& CONST::MSG::FIELD::TYPE_MAPPING()
{
    static const std::map<std::string, std::string> mapping{
        {"0003", "int32"}, {"001E", "string"}, {"001F", "unicode"}, {"0102", "binary"}};
    return mapping;
}

// For streams kept in mini sectors; batExtractor is the same with regular sectors. The object is
// built on the first call and shared from then on.
const ExtractorFieldValue& sbatExtractor()
{
    static const ExtractorFieldValue extractor{
        [](const OutlookMsgParser& parser, const OutlookRawProperty& entry, const ExtractorFieldValue::Reader& reader) {
            return msgExtract(parser, entry, reader, false);
        },
        msgReaders()};
    return extractor;
}

const ExtractorFieldValue& batExtractor()
{
    static const ExtractorFieldValue extractor{
        [](const OutlookMsgParser& parser, const OutlookRawProperty& entry, const ExtractorFieldValue::Reader& reader) {
            return msgExtract(parser, entry, reader, true);
        },
        msgReaders()};
    return extractor;
}

// In "__substg1.0_0037001F" the first twelve characters are the prefix, so the class is "0037".
// Upper-casing makes it match the "%04X" ids that decodePropertyStream builds.
std::string OutlookRawProperty::fieldClass() const
{
    return msgCodePoints(name, 12, 4, 12);
}

// Takes up to eight characters after the class, "001F" in the example above. A name that goes on,
// such as one ending in 101F-00000000, gives "101F-000", which no mapping key matches.
std::string OutlookRawProperty::fieldType() const
{
    return msgCodePoints(name, 16, 8, 12);
}

// What one parse resolves once: the FAT and mini FAT as next-sector arrays,
// the mini stream's sectors in chain order, and the marks that catch a
// chain running back into itself.
struct OutlookMsgParser::Tables {
    // Sectors are counted from the one after the header. The FAT is cut to this length, so an
    // index that passes the check against fat.size() also starts inside the file.
    std::int64_t sectorCount = 0;
    std::vector<std::uint32_t> fat;
    std::vector<std::uint32_t> miniFat;
    // Element i is the regular sector that holds the mini stream's bytes from i x sector size on.
    std::vector<std::uint32_t> rootChain;
    bool hasRoot = false;
    // A sector counts as visited when its mark equals the current generation, so a new walk needs
    // a new number and no clearing. The const chain walks write here too, so two threads must not
    // read streams from one parser at the same time.
    mutable std::vector<std::uint32_t> marks;
    mutable std::uint32_t generation = 0;
    mutable std::vector<std::uint32_t> miniMarks;
    mutable std::uint32_t miniGeneration = 0;
    // The sectors and mini sectors some stream of the walk holds.
    std::vector<bool> owned;
    std::vector<bool> miniOwned;

    static std::uint32_t next(std::vector<std::uint32_t>& marks, std::uint32_t& generation)
    {
        // After 2^32 - 1 walks the counter wraps to 0, where old marks could pass for new ones.
        // All are then cleared and counting restarts at 1, which leaves 0 to mean never visited.
        if (++generation == 0) {
            std::fill(marks.begin(), marks.end(), 0);
            generation = 1;
        }
        return generation;
    }
    std::uint32_t nextGeneration() const { return next(marks, generation); }
    std::uint32_t nextMiniGeneration() const { return next(miniMarks, miniGeneration); }
};

// A null argument becomes an empty stream. ds is filled from the member bytes, since bytesIn has
// been moved from by then, so bytes must be declared before ds.
OutlookMsgParser::OutlookMsgParser(BytesPtr bytesIn)
    : bytes(std::move(bytesIn)), ds(bytes ? bytes->byteArray() : ByteArray{})
{
}

// Defined here because Tables is a complete type in this file, which destroying tables_ requires.
OutlookMsgParser::~OutlookMsgParser() = default;

// Compares the leading bytes with the signature; a file shorter than the signature is a plain
// false, not an error. The stream's cursor is left at 0.
bool OutlookMsgParser::isMSGFile()
{
    ds.seek(0);
    if (ds.size() < std::int64_t(CONST::FILE_HEADER.size()))
        return false;
    return std::equal(CONST::FILE_HEADER.begin(), CONST::FILE_HEADER.end(), ds.arrayBuffer.begin());
}

// Later calls return the same header object without parsing again. A failure of any kind reaches
// the caller as UnsupportedFileType and leaves no headerData, so the next call starts from the
// beginning.
std::shared_ptr<OutlookHeaderData> OutlookMsgParser::parseData()
{
    if (!isMSGFile())
        throw UnsupportedFileType();
    if (headerData)
        return headerData;
    auto header = std::make_shared<OutlookHeaderData>();
    // Both must be set before the first step, since the steps reach the tables through tables_ and
    // sectorOffset takes the sector size from current_.
    tables_ = std::make_unique<Tables>();
    current_ = header.get();
    try {
        // The sector size and count come first, then the list of FAT sectors, then the FAT itself.
        // The mini FAT and the directory are chains in the FAT, and the mini stream starts at the
        // root directory entry.
        parseHeaderData(*header);
        readBatData(*header);
        if (header->xbatCount > 0)
            readXbatData(*header);
        resolveFat(*header);
        readSbatData(*header);
        readPropertyData(*header);
        resolveMiniStream(*header);
        if (!header->propertyData.empty() && header->propertyData[0])
            createPropertyHierarchy(*header);
        // Needs the tree and the root chain, and must come before fieldsData: once no sector
        // serves two streams, the sectors copied by the walk cannot add up to more than the file
        // holds.
        claimStreams(*header);
        header->fields = fieldsData(*header);
    } catch (...) {
        // The header object dies with this call, so the raw pointer to it must go. After a success
        // headerData keeps the object alive and current_ stays usable for getAttachmentData.
        current_ = nullptr;
        tables_.reset();
        throw UnsupportedFileType();
    }
    headerData = header;
    return headerData;
}

void OutlookMsgParser::parseHeaderData(OutlookHeaderData& header)
{
    // Covers the direct access to byte 30 below, which has no range check of its own.
    ds.check(0, msgHeaderSize);
    // 12 is the exponent of 4096; any other value is taken as 512-byte sectors.
    header.bigBlockSize = ds.arrayBuffer[30] == 12 ? 4096 : 512;
    header.bigBlockLength = header.bigBlockSize / 4;
    // A sector holds 128 or 1024 four-byte numbers. In a DIFAT sector the last one links to the
    // next such sector, which leaves 127 or 1023 for FAT sector numbers.
    header.xBlockLength = header.bigBlockLength - 1;
    header.batCount = std::int32_t(ds.uint32At(44));
    header.propertyStart = std::int32_t(ds.uint32At(48));
    header.sbatStart = std::int32_t(ds.uint32At(60));
    header.sbatCount = std::int32_t(ds.uint32At(64));
    header.xbatStart = std::int32_t(ds.uint32At(68));
    header.xbatCount = std::int32_t(ds.uint32At(72));
    // Counts of 2^31 and more turn negative in the cast and are refused. A negative sbatCount
    // needs no test, as the loop in readSbatData then does not run.
    if (header.batCount < 0 || header.xbatCount < 0)
        throw UnsupportedFileType();
    // Sectors that start inside the file; sector N lies at (N + 1) x size.
    tables_->sectorCount = std::max<std::int64_t>(0, (ds.size() + header.bigBlockSize - 1) / header.bigBlockSize - 1);
}

// Widened to 64 bits before the multiplication, because a large sector number times 512 does not
// fit in 32. The result is not compared with the file size; that is left to the callers.
std::int64_t OutlookMsgParser::sectorOffset(std::uint32_t sector) const
{
    return (std::int64_t(sector) + 1) * current_->bigBlockSize;
}

// Takes the numbers kept in the header itself, at most 109; readXbatData appends the rest. They
// are stored unchecked, and resolveFat tests those it uses.
void OutlookMsgParser::readBatData(OutlookHeaderData& header)
{
    const std::int64_t n = std::min<std::int64_t>(header.batCount, msgHeaderDifatCount);
    const std::vector<std::uint32_t> numbers = ds.readInt32Array(76, n);
    header.batData.assign(numbers.begin(), numbers.end());
}

void OutlookMsgParser::readXbatData(OutlookHeaderData& header)
{
    // With batCount 300 the header gives 109 and 191 remain; at 512-byte sectors the first DIFAT
    // sector supplies 127 of them and the second 64.
    std::int64_t remaining = header.batCount - std::min<std::int64_t>(header.batCount, msgHeaderDifatCount);
    std::uint32_t current = std::uint32_t(header.xbatStart);
    for (std::int64_t i = 0; i < header.xbatCount && remaining > 0; ++i) {
        // More DIFAT sectors than the file holds means a loop.
        if (i >= tables_->sectorCount || current >= tables_->sectorCount)
            throw UnsupportedFileType();
        const std::vector<std::uint32_t> numbers = ds.readInt32Array(sectorOffset(current), header.bigBlockLength);
        const std::int64_t take = std::min<std::int64_t>(remaining, header.xBlockLength);
        for (std::int64_t k = 0; k < take; ++k) {
            if (numbers[k] == msgEndOfChain || numbers[k] == msgFreeSector)
                break;
            header.batData.push_back(numbers[k]);
        }
        // The full share is deducted even when a marker ended the sector early, so batData can
        // hold fewer than batCount numbers. resolveFat therefore goes by its actual size.
        remaining -= take;
        current = numbers[header.xBlockLength];
    }
}

void OutlookMsgParser::resolveFat(OutlookHeaderData& header)
{
    // Only the FAT sectors that describe sectors inside the file matter; a
    // chain step beyond the file is a fault whatever the FAT says.
    const std::int64_t perSector = header.bigBlockLength;
    // A file of 1000 sectors with 128 entries per FAT sector needs (1000 + 127) / 128 = 8 of them,
    // however many the header claims. This also bounds the memory reserved next.
    const std::int64_t needed = std::min<std::int64_t>((tables_->sectorCount + perSector - 1) / perSector,
                                                       std::int64_t(header.batData.size()));
    tables_->fat.reserve(std::size_t(needed * perSector));
    for (std::int64_t i = 0; i < needed; ++i) {
        const std::uint32_t sector = header.batData[std::size_t(i)];
        if (sector >= tables_->sectorCount)
            throw UnsupportedFileType();
        const std::vector<std::uint32_t> numbers = ds.readInt32Array(sectorOffset(sector), perSector);
        tables_->fat.insert(tables_->fat.end(), numbers.begin(), numbers.end());
    }
    // The last FAT sector usually describes more sectors than the file has; in the example 1024
    // entries are cut to 1000.
    if (std::int64_t(tables_->fat.size()) > tables_->sectorCount)
        tables_->fat.resize(std::size_t(tables_->sectorCount));
    // Same length as the FAT, so one bounds check on a sector number serves both arrays.
    tables_->marks.assign(tables_->fat.size(), 0);
}

// Absent when the FAT has no entry for the sector. The number returned may still be an end or free
// marker, so callers must test it before using it as a sector.
std::optional<std::uint32_t> OutlookMsgParser::nextSector(std::uint32_t sector) const
{
    if (sector >= tables_->fat.size())
        return std::nullopt;
    return tables_->fat[sector];
}

void OutlookMsgParser::readSbatData(OutlookHeaderData& header)
{
    // A damaged mini FAT chain only shortens the mini FAT: the mini streams
    // it no longer covers have no value.
    std::uint32_t current = std::uint32_t(header.sbatStart);
    while (std::int64_t(header.sbatData.size()) < header.sbatCount && current != msgEndOfChain) {
        // No visited marks are kept here: a chain that loops is ended by the length limit, as a
        // sound one cannot have more links than the file has sectors.
        if (current >= tables_->sectorCount || std::int64_t(header.sbatData.size()) >= tables_->sectorCount)
            break;
        header.sbatData.push_back(current);
        const std::optional<std::uint32_t> next = nextSector(current);
        if (!next)
            break;
        current = *next;
    }
    for (std::uint32_t sector : header.sbatData) {
        const std::int64_t offset = sectorOffset(sector);
        // A mini FAT sector cut off by the end of the file ends the table, where reading it would
        // be a range error that fails the whole parse.
        if (offset + header.bigBlockSize > ds.size())
            break;
        const std::vector<std::uint32_t> numbers = ds.readInt32Array(offset, header.bigBlockLength);
        tables_->miniFat.insert(tables_->miniFat.end(), numbers.begin(), numbers.end());
    }
    tables_->miniMarks.assign(tables_->miniFat.size(), 0);
}

void OutlookMsgParser::readPropertyData(OutlookHeaderData& header)
{
    // A file without a directory is accepted and yields a message with its default values.
    if (std::uint32_t(header.propertyStart) == msgEndOfChain)
        return;
    std::vector<bool> visited(std::size_t(tables_->sectorCount), false);
    std::uint32_t current = std::uint32_t(header.propertyStart);
    bool first = true;
    while (true) {
        if (current >= tables_->sectorCount || sectorOffset(current) + header.bigBlockSize > ds.size()) {
            // The first directory sector must be there; a later one outside
            // the file ends the directory.
            if (first)
                throw UnsupportedFileType();
            break;
        }
        // A chain that returns to an earlier sector ends the directory; the entries read so far
        // are kept.
        if (visited[current])
            break;
        visited[current] = true;
        if (outlookTraceOn) {
            Log::debug("propertyData props.count=" + std::to_string(header.propertyData.size()) +
                       " currentOffset=" + std::to_string(current));
        }
        convertBlockToProperties(header, current);
        const std::optional<std::uint32_t> next = nextSector(current);
        if (!next || *next == msgEndOfChain)
            break;
        current = *next;
        first = false;
    }
}

// Appends one slot per 128-byte entry, 4 for a 512-byte sector and 32 for a 4096-byte one. A
// slot's position is the id by which other entries refer to it.
void OutlookMsgParser::convertBlockToProperties(OutlookHeaderData& header, std::uint32_t sector)
{
    const std::int64_t count = header.bigBlockSize / msgEntrySize;
    std::int64_t offset = sectorOffset(sector);
    if (outlookTraceOn) {
        Log::debug("convertBlockToProperties props.count=" + std::to_string(header.propertyData.size()) +
                   " propertyBlockOffset=" + std::to_string(sector) + " propertyCount=" + std::to_string(count) +
                   " propertyOffset=" + std::to_string(offset));
    }
    for (std::int64_t i = 0; i < count; ++i, offset += msgEntrySize) {
        ds.check(offset, msgEntrySize);
        const std::uint8_t type = ds.arrayBuffer[std::size_t(offset + 66)];
        std::shared_ptr<OutlookRawProperty> entry;
        if (type == 1 || type == 2 || type == 5) {
            entry = std::make_shared<OutlookRawProperty>();
            entry->index = std::int64_t(header.propertyData.size());
            entry->offset = std::int32_t(offset);
            entry->type = type;
            const std::int16_t nameLength = std::int16_t(ds.uint16At(offset + 64));
            // The length is in bytes and is capped at the 64-byte name field that precedes it.
            // From 0x8000 on it reads as negative and gives an empty name.
            const std::int64_t bytes = std::min<std::int64_t>(nameLength, 64);
            entry->name = bytes <= 0 ? std::string() : ds.readUCS2String(offset, bytes / 2);
            // A link of 0xFFFFFFFF becomes -1 in the cast, which createPropertyHierarchy tests as
            // no link.
            entry->previousProperty = std::int32_t(ds.uint32At(offset + 68));
            entry->nextProperty = std::int32_t(ds.uint32At(offset + 72));
            entry->childProperty = std::int32_t(ds.uint32At(offset + 76));
            entry->startBlock = std::int32_t(ds.uint32At(offset + 116));
            // Sizes of 2 GiB and more become negative here, and both chain walks refuse a negative
            // size.
            entry->sizeBlock = std::int32_t(ds.uint32At(offset + 120));
            if (outlookTraceOn)
                Log::debug("Property: " + entry->name);
        } else if (outlookTraceOn && type != 0) {
            Log::debug("Unknown property type: " + std::to_string(type));
        }
        // Unused and unknown entries are stored as null, because leaving them out would shift the
        // ids of all later entries. Users of a slot must test for null unless the id comes from a
        // children list.
        header.propertyData.push_back(std::move(entry));
        if (outlookTraceOn) {
            Log::debug("   props.count=" + std::to_string(header.propertyData.size()) +
                       " propertyOffset=" + std::to_string(offset + msgEntrySize));
        }
    }
}

void OutlookMsgParser::resolveMiniStream(OutlookHeaderData& header)
{
    if (header.propertyData.empty() || !header.propertyData[0])
        return;
    tables_->hasRoot = true;
    // A fault in the root's chain ends the mini stream there; mini sectors
    // past it have no value.
    const std::uint32_t mark = tables_->nextGeneration();
    std::uint32_t current = std::uint32_t(header.propertyData[0]->startBlock);
    // The checks run before the sector is stored, so a repeated or outside sector is not added and
    // the part of the chain before it stays usable.
    while (current != msgEndOfChain && current < tables_->fat.size() && tables_->marks[current] != mark) {
        tables_->marks[current] = mark;
        tables_->rootChain.push_back(current);
        current = tables_->fat[current];
    }
}

// Turns the directory's links into a flat children list for each storage. Siblings hang together
// through previousProperty and nextProperty, and childProperty names one of them as the way in. An
// explicit stack replaces recursion, so deep nesting in a file cannot exhaust the call stack.
void OutlookMsgParser::createPropertyHierarchy(OutlookHeaderData& header)
{
    auto& slots = header.propertyData;
    // An entry is placed at most once, so links that form a cycle or meet in one entry still give
    // a tree, and the later walks over children are sure to end. The root is marked first and
    // cannot become a child.
    std::vector<bool> placed(slots.size(), false);
    placed[0] = true;
    struct Frame {
        OutlookRawProperty* storage;
        std::deque<std::int64_t> queue;
    };
    std::vector<Frame> stack;
    OutlookRawProperty& root = *slots[0];
    if (root.childProperty == -1)
        return;
    root.children.clear();
    stack.push_back({&root, {root.childProperty}});
    while (!stack.empty()) {
        Frame& frame = stack.back();
        if (frame.queue.empty()) {
            stack.pop_back();
            continue;
        }
        const std::int64_t id = frame.queue.front();
        frame.queue.pop_front();
        if (id < 0 || id >= std::int64_t(slots.size()) || !slots[std::size_t(id)] || placed[std::size_t(id)])
            continue;
        placed[std::size_t(id)] = true;
        OutlookRawProperty& entry = *slots[std::size_t(id)];
        // Ids appended here are in range and name a non-null slot, which the later walks rely on.
        // The order is that of the queue: a child 5 with previous 3 and next 8 gives 5, 3, 8, if
        // those two link no further.
        frame.storage->children.push_back(id);
        // The storage's own walk never touches this queue, so its siblings
        // may be queued before it is walked.
        if (entry.previousProperty != -1)
            frame.queue.push_back(entry.previousProperty);
        if (entry.nextProperty != -1)
            frame.queue.push_back(entry.nextProperty);
        if (entry.type == 1 && entry.childProperty != -1) {
            entry.children.clear();
            // The push may move the frames in memory, so the frame reference must not be used
            // after it in this round.
            stack.push_back({&entry, {entry.childProperty}});
        }
    }
}

std::shared_ptr<OutlookMessageFields> OutlookMsgParser::fieldsData(OutlookHeaderData& header)
{
    auto fields = std::make_shared<OutlookMessageFields>();
    if (!header.propertyData.empty() && header.propertyData[0])
        fieldsDataDir(header, *header.propertyData[0], fields);
    return fields;
}

// Visits the tree depth first, each level pairing a storage with the object that receives its
// properties. A storage for an attachment, recipient or nested message switches to a new object;
// most other storages keep the current one.
void OutlookMsgParser::fieldsDataDir(OutlookHeaderData& header, const OutlookRawProperty& storage,
                                     const std::shared_ptr<OutlookFields>& target)
{
    struct Walk {
        const OutlookRawProperty* storage;
        std::shared_ptr<OutlookFields> target;
        std::size_t next;
    };
    std::vector<Walk> stack{{&storage, target, 0}};
    while (!stack.empty()) {
        Walk& walk = stack.back();
        if (walk.next >= walk.storage->children.size()) {
            stack.pop_back();
            continue;
        }
        // next is advanced before anything is pushed, so the walk resumes behind this entry once
        // the nested storage is done.
        const OutlookRawProperty& entry = *header.propertyData[std::size_t(walk.storage->children[walk.next++])];
        // A copy, because the pushes below may move the stack's elements and leave walk dangling.
        const std::shared_ptr<OutlookFields> into = walk.target;
        // Tested before the type, so any kind of entry with this name is decoded; claimStreams
        // makes the same exception.
        if (entry.name == MapiTags::PropertiesStream) {
            decodePropertyStream(entry, *into);
        } else if (entry.type == 2 && msgStartsWith(entry.name, "__substg1.")) {
            const std::string fieldType = entry.fieldType();
            // Passes the value on even when it is none, unlike decodePropertyStream, so a
            // setProperty override must accept an empty value.
            into->setProperty(&entry, entry.fieldClass(), fieldType, getFieldValue(entry, fieldType));
        } else if (entry.type == 1) {
            if (outlookTraceOn)
                Log::debug("dir property name=" + entry.name);
            auto message = std::dynamic_pointer_cast<OutlookMessageFields>(into);
            // The prefixes count only directly under a message. Below an attachment or recipient
            // the cast gives null and the storage falls to the later branches.
            if (message && msgStartsWith(entry.name, CONST::MSG::FIELD::PREFIX::ATTACHMENT)) {
                auto attachment = std::make_shared<OutlookAttachment>();
                message->attachments.push_back(attachment);
                stack.push_back({&entry, attachment, 0});
            } else if (message && msgStartsWith(entry.name, CONST::MSG::FIELD::PREFIX::RECIPIENT)) {
                auto recipient = std::make_shared<OutlookRecipient>();
                message->recipients.push_back(recipient);
                stack.push_back({&entry, recipient, 0});
            } else if (entry.fieldType() == "000D") {
                into->innerMsgContent = true;
                if (auto attachment = std::dynamic_pointer_cast<OutlookAttachment>(into)) {
                    // A nested message has a 24-byte property stream header, against 32 for the
                    // outer message and 8 for attachments and recipients. When the target is no
                    // attachment, the storage is not entered at all.
                    auto nested = std::make_shared<OutlookMessageFields>(24);
                    attachment->nestedMessage = nested;
                    stack.push_back({&entry, nested, 0});
                }
            } else {
                stack.push_back({&entry, into, 0});
            }
        } else if (outlookTraceOn) {
            Log::debug("Unhandled property: " + entry.name);
        }
    }
}

// raw is the eight-byte value field of a property stream entry, with narrow values in its low
// bytes; a PT_LONG of 0xFFFFFFFF gives -1.
OutlookValue OutlookMsgParser::fixedPropertyValue(std::uint16_t type, std::uint64_t raw)
{
    switch (static_cast<MapiPropertyType>(type)) {
    case MapiPropertyType::PT_SHORT:
        return std::int16_t(raw & 0xFFFF);
    case MapiPropertyType::PT_LONG:
        return std::int32_t(raw & 0xFFFFFFFF);
    case MapiPropertyType::PT_BOOLEAN:
        return std::uint8_t(raw & 0xFF);
    case MapiPropertyType::PT_SYSTIME: {
        // Milliseconds by integer division, as the format's readers do; wide
        // arithmetic, since the file chooses the count.
        const __int128 millis = (__int128(std::int64_t(raw)) - msgFileTimeEpoch) / 10000;
        if (!dateFormatter_)
            dateFormatter_ = std::make_unique<DateFormatter>(DateFormatter::Style::mediumStyle, DateFormatter::Style::mediumStyle);
        // A raw value of 116444736010000000 lies 10000000 intervals past the epoch, which is 1000
        // ms and so one second after 1970 began. The property receives formatted text, not a
        // number.
        return dateFormatter_->string(Date::fromTimeIntervalSince1970(double(std::int64_t(millis)) / 1000.0));
    }
    default:
        // Texts and byte values end here too, since their content comes from a __substg1. stream
        // of their own.
        return {};
    }
}

void OutlookMsgParser::decodePropertyStream(const OutlookRawProperty& propertyStreamProperty, OutlookFields& fields)
{
    // Asks for bytes outright, as this stream's name carries no type suffix.
    const OutlookValue value = getFieldValue(propertyStreamProperty, "0102");
    const ByteArray* data = std::get_if<ByteArray>(&value);
    if (!data) {
        if (outlookTraceOn)
            Log::debug("Unexpectedly could not get binary data for property stream");
        return;
    }
    const std::int64_t headerSize = fields.propertyStreamHeaderSize;
    const std::int64_t length = std::int64_t(data->size());
    // Requires the header and at least one full entry.
    if (headerSize < 0 || length < headerSize + 16)
        return;
    // Bytes after the last full entry are ignored: 100 bytes with a 32-byte header leave 68, which
    // is 4 entries and 4 bytes over.
    const std::int64_t count = (length - headerSize) / 16;
    const DataStream cursor(*data);
    for (std::int64_t i = 0; i < count; ++i) {
        const std::int64_t at = headerSize + i * 16;
        const std::uint16_t type = cursor.uint16At(at);
        const std::uint16_t id = cursor.uint16At(at + 2);
        // Each 16-byte entry has its type at 0, its id at 2 and its value at 8; the four bytes at
        // 4 are not read.
        const OutlookValue entryValue = fixedPropertyValue(type, cursor.uint64At(at + 8));
        // Four upper-case hex digits, the same form fieldClass gives, so 0x37 becomes "0037" and
        // setProperty sees one spelling from both sources.
        const std::string idText = Formatter::formatString("%04X", int(id));
        const std::string typeText = Formatter::formatString("%04X", int(type));
        if (outlookTraceOn)
            Log::debug("Property stream type=" + typeText + " id=" + idText + " val=" + outlookValueDescription(entryValue));
        if (outlookHasValue(entryValue))
            fields.setProperty(nullptr, idText, typeText, entryValue);
    }
}

std::string OutlookMsgParser::getFieldType(const OutlookRawProperty& entry) const
{
    return entry.fieldType();
}

OutlookValue OutlookMsgParser::getFieldValue(const OutlookRawProperty& entry, const std::string& typeSuffix) const
{
    const auto& mapping = CONST::MSG::FIELD::TYPE_MAPPING();
    const auto name = mapping.find(typeSuffix);
    if (name == mapping.end()) {
        if (outlookTraceOn)
            Log::debug("Ignoring property value of type: " + typeSuffix);
        return {};
    }
    if (!current_ || !tables_)
        return {};
    const ExtractorFieldValue& extractor = entry.sizeBlock > msgMiniStreamCutoff - 1 ? batExtractor() : sbatExtractor();
    return extractor.extractor(*this, entry, extractor.dataType.at(name->second));
}

// Lists the sectors a stream needs without copying anything, so claimStreams and
// regularStreamContent judge a chain by the same rules. Any break, loop or sector outside the file
// makes the whole stream absent rather than shortened.
std::optional<std::vector<std::uint32_t>> OutlookMsgParser::regularSectors(const OutlookRawProperty& entry) const
{
    // A stream larger than the file cannot be real, and refusing it here bounds the memory
    // regularStreamContent reserves.
    if (!current_ || !tables_ || entry.sizeBlock < 0 || entry.sizeBlock > ds.size())
        return std::nullopt;
    const std::int64_t size = entry.sizeBlock;
    const std::int64_t sectorSize = current_->bigBlockSize;
    const std::uint32_t mark = tables_->nextGeneration();
    std::vector<std::uint32_t> sectors;
    std::uint32_t current = std::uint32_t(entry.startBlock);
    for (std::int64_t done = 0; done < size;) {
        if (current >= tables_->fat.size() || tables_->marks[current] == mark)
            return std::nullopt;
        tables_->marks[current] = mark;
        // A 1000-byte stream in 512-byte sectors takes chunks of 512 and 488. The last sector may
        // be cut off by the end of the file, provided the bytes needed are there.
        const std::int64_t chunk = std::min(sectorSize, size - done);
        if (sectorOffset(current) + chunk > ds.size())
            return std::nullopt;
        sectors.push_back(current);
        done += chunk;
        current = tables_->fat[current];
    }
    return sectors;
}

std::optional<ByteArray> OutlookMsgParser::regularStreamContent(const OutlookRawProperty& entry) const
{
    const std::optional<std::vector<std::uint32_t>> sectors = regularSectors(entry);
    if (!sectors)
        return std::nullopt;
    const std::int64_t sectorSize = current_->bigBlockSize;
    ByteArray out;
    out.reserve(std::size_t(entry.sizeBlock));
    for (std::uint32_t sector : *sectors) {
        const std::int64_t chunk = std::min<std::int64_t>(sectorSize, entry.sizeBlock - std::int64_t(out.size()));
        // Plain pointer arithmetic is enough here, because regularSectors has checked each chunk
        // against the file size.
        const std::uint8_t* from = ds.arrayBuffer.data() + sectorOffset(sector);
        out.insert(out.end(), from, from + chunk);
    }
    return out;
}

// For mini sector 10 with 512-byte sectors, the position is 640, so it lies 128 bytes into
// rootChain[1]; if that is sector 7, the result is 8 x 512 + 128 = 4224. Returns -1 past the end
// of the mini stream.
std::int64_t OutlookMsgParser::miniSectorOffset(std::uint32_t miniSector) const
{
    // Sector sizes are powers of two: shifts, not divisions, on this path.
    const std::int64_t sectorSize = current_->bigBlockSize;
    const int shift = sectorSize == 4096 ? 12 : 9;
    const std::uint64_t at = std::uint64_t(miniSector) * msgMiniSectorSize;
    const std::uint64_t rootIndex = at >> shift;
    if (rootIndex >= tables_->rootChain.size())
        return -1;
    return ((std::int64_t(tables_->rootChain[rootIndex]) + 1) << shift) + std::int64_t(at & std::uint64_t(sectorSize - 1));
}

std::optional<std::vector<std::uint32_t>> OutlookMsgParser::miniSectors(const OutlookRawProperty& entry) const
{
    if (!current_ || !tables_ || !tables_->hasRoot || entry.sizeBlock < 0)
        return std::nullopt;
    if (std::uint32_t(entry.startBlock) == msgEndOfChain)
        return std::nullopt;
    const std::int64_t size = entry.sizeBlock;
    // A stream of no bytes still names its first mini sector.
    const std::int64_t needed = std::max<std::int64_t>(1, (size + msgMiniSectorSize - 1) / msgMiniSectorSize);
    const std::uint32_t mark = tables_->nextMiniGeneration();
    std::vector<std::uint32_t> sectors;
    std::uint32_t current = std::uint32_t(entry.startBlock);
    for (std::int64_t k = 0; k < needed; ++k) {
        // Only a sector with a mini FAT entry can lead anywhere, so only
        // those can close a loop.
        if (current < tables_->miniMarks.size()) {
            if (tables_->miniMarks[current] == mark)
                return std::nullopt;
            tables_->miniMarks[current] = mark;
        }
        const std::int64_t offset = miniSectorOffset(current);
        // A stream of 100 bytes has chunks of 64 and 36; an empty one has a single chunk of 0.
        const std::int64_t chunk = std::min(msgMiniSectorSize, size - k * msgMiniSectorSize);
        if (offset < 0 || offset + chunk > ds.size())
            return std::nullopt;
        sectors.push_back(current);
        // The link is followed only while more sectors are needed, so the last sector may lack a
        // mini FAT entry.
        if (k + 1 < needed) {
            if (current >= tables_->miniFat.size())
                return std::nullopt;
            current = tables_->miniFat[current];
        }
    }
    return sectors;
}

std::optional<ByteArray> OutlookMsgParser::miniStreamContent(const OutlookRawProperty& entry) const
{
    const std::optional<std::vector<std::uint32_t>> sectors = miniSectors(entry);
    if (!sectors)
        return std::nullopt;
    const std::int64_t size = entry.sizeBlock;
    // An empty stream with a valid first mini sector gives an empty array, which is a value and
    // differs from no value.
    ByteArray out(static_cast<std::size_t>(size));
    for (std::size_t k = 0; k < sectors->size(); ++k) {
        const std::int64_t done = std::int64_t(k) * msgMiniSectorSize;
        const std::int64_t chunk = std::min(msgMiniSectorSize, size - done);
        // 64 divides both sector sizes, so a mini sector never crosses into another regular sector
        // and one copy is enough. The test avoids a memcpy on the null pointer an empty array may
        // have.
        if (chunk > 0)
            std::memcpy(out.data() + done, ds.arrayBuffer.data() + miniSectorOffset((*sectors)[k]), std::size_t(chunk));
    }
    return out;
}

// Refuses the whole file when two streams use the same sector, as when two directory entries name
// one start sector.
void OutlookMsgParser::claimStreams(OutlookHeaderData& header)
{
    auto& slots = header.propertyData;
    if (slots.empty() || !slots[0])
        return;
    // Each root sector holds 8 or 64 mini sectors. The mini array thus covers exactly the numbers
    // miniSectorOffset accepts, which keeps claim's unchecked indexing in range.
    const std::int64_t perSector = current_->bigBlockSize / msgMiniSectorSize;
    tables_->owned.assign(tables_->fat.size(), false);
    tables_->miniOwned.assign(std::size_t(std::int64_t(tables_->rootChain.size()) * perSector), false);
    // The mini stream is the root's stream: its sectors are taken first.
    for (std::uint32_t sector : tables_->rootChain)
        tables_->owned[sector] = true;
    auto claim = [](std::vector<bool>& owned, const std::vector<std::uint32_t>& sectors) {
        for (std::uint32_t sector : sectors) {
            if (owned[sector])
                throw UnsupportedFileType();
            owned[sector] = true;
        }
    };
    // The streams the message walk reads: every stream placed in the tree,
    // and whatever carries an object's property stream name. Each entry is
    // placed once, so each claims once; a damaged chain has no value and
    // claims nothing.
    std::vector<const OutlookRawProperty*> pending{slots[0].get()};
    while (!pending.empty()) {
        const OutlookRawProperty* storage = pending.back();
        pending.pop_back();
        for (const std::int64_t id : storage->children) {
            const OutlookRawProperty& entry = *slots[std::size_t(id)];
            if (entry.type == 1)
                pending.push_back(&entry);
            // Empty streams are skipped because miniSectors still lists one sector for them, and
            // two that name the same one would otherwise count as a clash.
            if ((entry.type != 2 && entry.name != MapiTags::PropertiesStream) || entry.sizeBlock <= 0)
                continue;
            if (entry.sizeBlock > msgMiniStreamCutoff - 1) {
                if (const auto sectors = regularSectors(entry))
                    claim(tables_->owned, *sectors);
            } else if (const auto sectors = miniSectors(entry)) {
                claim(tables_->miniOwned, *sectors);
            }
        }
    }
}

// Parses the file first if that has not happened yet. dataId is a directory slot number, so the
// attachment must come from this same file.
BytesPtr OutlookMsgParser::getAttachmentData(const OutlookAttachment& attachment)
{
    const std::shared_ptr<OutlookHeaderData> header = parseData();
    const std::int64_t id = attachment.dataId;
    if (id < 0 || id >= std::int64_t(header->propertyData.size()) || !header->propertyData[std::size_t(id)])
        throw CouldNotFindAttachmentData();
    const OutlookRawProperty& entry = *header->propertyData[std::size_t(id)];
    // The type comes from the entry's name, so only a stream with suffix 0102 yields bytes; a text
    // or number here counts as missing data.
    OutlookValue value = getFieldValue(entry, getFieldType(entry));
    ByteArray* data = std::get_if<ByteArray>(&value);
    if (!data)
        throw CouldNotFindAttachmentData();
    // value is a local copy of the content, so its bytes are moved into the result without another
    // copy.
    return std::make_shared<BytesIOS>(std::move(*data));
}

} // namespace Halvik
