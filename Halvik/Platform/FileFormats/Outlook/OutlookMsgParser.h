#pragma once
// OutlookMsgParser: reads an Outlook message file (a compound file: header,
// FAT through the DIFAT, mini FAT and mini stream, a directory of storages
// and streams) held whole in memory, and fills the message model from it.
//
// The file is hostile input. Every read is checked against the data; the
// FAT, the mini FAT and the mini stream's sector chain are resolved once per
// parse into arrays, and every chain walk is bounded by the sectors the file
// can hold. A fault in the header, the FAT or DIFAT lists or the first
// directory sector fails the parse (UnsupportedFileType); a fault inside one
// stream gives that stream no value and the walk goes on. Each sector and
// each mini sector belongs to at most one of the streams the walk reads (the
// mini stream counts as the root's): a second claim fails the parse, so
// entries that all name one chain cannot multiply the file's bytes. The
// directory tree and the message are walked with explicit stacks, each entry
// placed once, so the file chooses no recursion depth.

#include "Halvik/Platform/FileFormats/Outlook/DataStream.h"
#include "Halvik/Platform/FileFormats/Outlook/OutlookFields.h"
#include "Halvik/Util/BaseError.h"
#include "Halvik/Util/Bytes.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace Halvik {

class DateFormatter;

// Trace lines of the parse (Log::debug); off unless a developer turns it on.
extern std::atomic<bool> outlookTraceOn;

class UnsupportedFileType : public BaseError {
public:
    UnsupportedFileType() = default;
};

namespace CONST {
inline constexpr std::array<std::uint8_t, 8> FILE_HEADER{0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};
namespace MSG::FIELD {
// Type suffix to reader name.
const std::map<std::string, std::string>& TYPE_MAPPING();
namespace PREFIX {
inline constexpr const char* RECIPIENT = "__recip_version1.0";
inline constexpr const char* ATTACHMENT = "__attach_version1.0";
} // namespace PREFIX
} // namespace MSG::FIELD
} // namespace CONST

namespace MapiTags {
inline constexpr const char* PropertiesStream = "__properties_version1.0";
}

// One directory entry.
class OutlookRawProperty {
public:
    std::int64_t index = 0;
    std::int32_t offset = 0;
    std::uint8_t type = 0;
    std::string name;
    std::int32_t previousProperty = -1;
    std::int32_t nextProperty = -1;
    std::int32_t childProperty = -1;
    std::int32_t startBlock = 0;
    std::int32_t sizeBlock = 0;
    std::vector<std::int64_t> children;

    // Property id and type from a "__substg1.0_IIIITTTT" name; empty for a
    // name shorter than 12 characters.
    std::string fieldClass() const;
    std::string fieldType() const;
};

class OutlookHeaderData {
public:
    std::int32_t bigBlockSize = 0;
    std::int32_t bigBlockLength = 0;
    std::int32_t xBlockLength = 0;
    std::int32_t batCount = 0;
    std::int32_t propertyStart = 0;
    std::int32_t sbatStart = 0;
    std::int32_t sbatCount = 0;
    std::int32_t xbatStart = 0;
    std::int32_t xbatCount = 0;
    std::vector<std::uint32_t> batData;
    std::vector<std::uint32_t> sbatData;
    std::vector<std::shared_ptr<OutlookRawProperty>> propertyData;
    std::shared_ptr<OutlookMessageFields> fields = std::make_shared<OutlookMessageFields>();
};

class OutlookMsgParser;

// How one kind of stream (mini or regular) is located, and the four typed
// readers applied to its content (a cursor over it, a start and a length).
struct ExtractorFieldValue {
    using Reader = std::function<OutlookValue(DataStream&, std::int64_t, std::int64_t)>;
    std::function<OutlookValue(const OutlookMsgParser&, const OutlookRawProperty&, const Reader&)> extractor;
    std::map<std::string, Reader> dataType;
};

const ExtractorFieldValue& sbatExtractor();
const ExtractorFieldValue& batExtractor();

class OutlookMsgParser {
public:
    explicit OutlookMsgParser(BytesPtr bytes);
    virtual ~OutlookMsgParser();
    OutlookMsgParser(const OutlookMsgParser&) = delete;
    OutlookMsgParser& operator=(const OutlookMsgParser&) = delete;

    // Parses once; later calls return the same object. Throws UnsupportedFileType.
    virtual std::shared_ptr<OutlookHeaderData> parseData();
    // The attachment's data stream; throws UnsupportedFileType or CouldNotFindAttachmentData.
    BytesPtr getAttachmentData(const OutlookAttachment& attachment);

    // The entry's value for a type suffix ("0003", "001E", "001F", "0102");
    // none for another suffix or a damaged stream.
    OutlookValue getFieldValue(const OutlookRawProperty& entry, const std::string& typeSuffix) const;
    std::string getFieldType(const OutlookRawProperty& entry) const;

    // The content of a stream (its first sizeBlock bytes); absent when it
    // cannot be read.
    std::optional<ByteArray> regularStreamContent(const OutlookRawProperty& entry) const;
    std::optional<ByteArray> miniStreamContent(const OutlookRawProperty& entry) const;

    BytesPtr bytes;
    DataStream ds;
    std::shared_ptr<OutlookHeaderData> headerData;

private:
    struct Tables;

    bool isMSGFile();
    void parseHeaderData(OutlookHeaderData& header);
    void readBatData(OutlookHeaderData& header);
    void readXbatData(OutlookHeaderData& header);
    void resolveFat(OutlookHeaderData& header);
    void readSbatData(OutlookHeaderData& header);
    void readPropertyData(OutlookHeaderData& header);
    void convertBlockToProperties(OutlookHeaderData& header, std::uint32_t sector);
    void resolveMiniStream(OutlookHeaderData& header);
    void createPropertyHierarchy(OutlookHeaderData& header);
    // Fails the parse when a sector or mini sector would be read for two
    // streams: each belongs to one stream, so what the walk yields stays
    // within the file's size.
    void claimStreams(OutlookHeaderData& header);
    std::shared_ptr<OutlookMessageFields> fieldsData(OutlookHeaderData& header);
    void fieldsDataDir(OutlookHeaderData& header, const OutlookRawProperty& storage,
                       const std::shared_ptr<OutlookFields>& target);
    void decodePropertyStream(const OutlookRawProperty& propertyStreamProperty, OutlookFields& fields);
    OutlookValue fixedPropertyValue(std::uint16_t type, std::uint64_t raw);
    // The next sector in the FAT; absent for a free, special or out-of-range one.
    std::optional<std::uint32_t> nextSector(std::uint32_t sector) const;
    std::int64_t sectorOffset(std::uint32_t sector) const;
    // The sectors (mini sectors) holding a stream's first sizeBlock bytes,
    // in chain order; absent when the chain cannot back them.
    std::optional<std::vector<std::uint32_t>> regularSectors(const OutlookRawProperty& entry) const;
    std::optional<std::vector<std::uint32_t>> miniSectors(const OutlookRawProperty& entry) const;
    // Where a mini sector lies in the file; -1 past the mini stream.
    std::int64_t miniSectorOffset(std::uint32_t miniSector) const;

    const OutlookHeaderData* current_ = nullptr;
    std::unique_ptr<Tables> tables_;
    std::unique_ptr<DateFormatter> dateFormatter_;
};

} // namespace Halvik
