/*
 * Builds an OLE compound file in memory from a tree of storages and streams, with a chosen
 * placement of its sectors. Nodes are added first, and a node's id is also its directory entry
 * number. build then counts the sectors each area needs, gives them numbers through permutation,
 * and writes header, allocation tables, stream data and directory. It leaves the placement in
 * layout_, which entryOffset, setFat, setMiniFat and setEntryField use to find and change single
 * values in the finished bytes. Those therefore need a build first, and the bytes of that same
 * build.
 */
#include "TestSupport/Outlook/CompoundFileWriter.h"

#include <algorithm>
#include <cstring>
#include <numeric>
#include <random>
#include <stdexcept>

namespace VelmorTest {

using Halvik::ByteArray;

namespace {

// These two mark, in the FAT itself, the sectors that hold FAT and DIFAT data; such sectors belong
// to no FAT chain.
constexpr std::uint32_t cfwFatSector = 0xFFFFFFFD;
constexpr std::uint32_t cfwDifatSector = 0xFFFFFFFC;
constexpr std::size_t cfwMiniCutoff = 4096;
constexpr std::size_t cfwMini = 64;

// Division rounded up: 65 bytes in units of 64 give 2, and 0 bytes give 0.
std::size_t cfwCeil(std::size_t a, std::size_t b)
{
    return (a + b - 1) / b;
}

} // namespace

CompoundFileWriter::CompoundFileWriter(int sectorSize) : sectorSize_(sectorSize)
{
    if (sectorSize != 512 && sectorSize != 4096)
        throw std::invalid_argument("sector size must be 512 or 4096");
    // The root has to be node 0, because the format expects it in the first directory entry.
    nodes_.push_back({"Root Entry", 5, {}, {}});
}

int CompoundFileWriter::addStorage(int parent, const std::string& name)
{
    nodes_.push_back({name, 1, {}, {}});
    const int id = int(nodes_.size()) - 1;
    // The parent must be an id handed out earlier; at() throws for one out of range. Children keep
    // the order in which they were added.
    nodes_.at(std::size_t(parent)).children.push_back(id);
    return id;
}

int CompoundFileWriter::addStream(int parent, const std::string& name, ByteArray data)
{
    nodes_.push_back({name, 2, std::move(data), {}});
    const int id = int(nodes_.size()) - 1;
    nodes_.at(std::size_t(parent)).children.push_back(id);
    return id;
}

// Takes up a directory entry and an id but hangs under no parent, so a walk from the root does not
// meet it.
int CompoundFileWriter::addUnallocated()
{
    nodes_.push_back({"", 0, {}, {}});
    return int(nodes_.size()) - 1;
}

// Returns the numbers 0 to n-1 in the order asked for: n = 4 reversed gives 3, 2, 1, 0. The same
// seed and salt repeat a shuffle, though std::shuffle may order differently in another standard
// library. The salt gives each area a generator seed of its own.
std::vector<std::uint32_t> CompoundFileWriter::permutation(std::size_t n, ChainOrder order, std::uint32_t salt) const
{
    std::vector<std::uint32_t> p(n);
    std::iota(p.begin(), p.end(), 0u);
    if (order == ChainOrder::Reverse) {
        std::reverse(p.begin(), p.end());
    } else if (order == ChainOrder::Shuffled) {
        std::mt19937 random(seed * 7919u + salt);
        std::shuffle(p.begin(), p.end(), random);
    }
    return p;
}

// Expects UTF-8. The lead byte gives the length and the top bits, and each following byte adds six
// more: C3 A9 becomes 0xE9, stored as E9 00.
ByteArray CompoundFileWriter::utf16LE(const std::string& text)
{
    ByteArray out;
    for (std::size_t i = 0; i < text.size();) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        std::uint32_t cp = c;
        std::size_t len = 1;
        if (c >= 0xF0) {
            cp = c & 0x07;
            len = 4;
        } else if (c >= 0xE0) {
            cp = c & 0x0F;
            len = 3;
        } else if (c >= 0xC0) {
            cp = c & 0x1F;
            len = 2;
        }
        // The second bound stops a sequence cut off at the end of the text from reading past it.
        for (std::size_t k = 1; k < len && i + k < text.size(); ++k)
            cp = (cp << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
        i += len;
        auto unit = [&](std::uint32_t u) {
            out.push_back(std::uint8_t(u & 0xFF));
            out.push_back(std::uint8_t(u >> 8));
        };
        // Values past 16 bits become a surrogate pair: 0x1F600 less 0x10000 is 0xF600, giving D83D
        // and DE00.
        if (cp >= 0x10000) {
            cp -= 0x10000;
            unit(0xD800 + (cp >> 10));
            unit(0xDC00 + (cp & 0x3FF));
        } else {
            unit(cp);
        }
    }
    return out;
}

// Lowest byte first, whatever the host's byte order: 0x01020304 is stored as 04 03 02 01. at()
// throws when the value would run past the end.
void CompoundFileWriter::setUint32(ByteArray& bytes, std::size_t offset, std::uint32_t value)
{
    for (int k = 0; k < 4; ++k)
        bytes.at(offset + std::size_t(k)) = std::uint8_t(value >> (8 * k));
}

// Goes through directorySectors, so it stays right when the directory is reversed or shuffled.
// With 512-byte sectors, four entries fit in each: entry 5 is in the second directory sector, 128
// bytes in.
std::size_t CompoundFileWriter::entryOffset(int entry) const
{
    const std::size_t perSector = std::size_t(sectorSize_) / 128;
    return sectorOffset(layout_.directorySectors.at(std::size_t(entry) / perSector)) + (std::size_t(entry) % perSector) * 128;
}

// Changes one link in the bytes and leaves layout_ as it was. With 512-byte sectors a FAT sector
// holds 128 links, so sector 130 is found in the second one, at offset 8.
void CompoundFileWriter::setFat(ByteArray& bytes, std::uint32_t sector, std::uint32_t next) const
{
    const std::size_t perSector = std::size_t(sectorSize_) / 4;
    setUint32(bytes, sectorOffset(layout_.fatSectors.at(sector / perSector)) + (sector % perSector) * 4, next);
}

// Counts in mini sectors, not sectors. Without any mini stream there is no mini FAT, and at()
// throws.
void CompoundFileWriter::setMiniFat(ByteArray& bytes, std::uint32_t miniSector, std::uint32_t next) const
{
    const std::size_t perSector = std::size_t(sectorSize_) / 4;
    setUint32(bytes, sectorOffset(layout_.miniFatSectors.at(miniSector / perSector)) + (miniSector % perSector) * 4, next);
}

// The offset is relative to the 128-byte entry, such as 116 for the start sector or 120 for the
// size.
void CompoundFileWriter::setEntryField(ByteArray& bytes, int entry, int fieldOffset, std::uint32_t value) const
{
    setUint32(bytes, entryOffset(entry) + std::size_t(fieldOffset), value);
}

ByteArray CompoundFileWriter::build()
{
    // Starting from an empty layout lets build run again after nodes or orders have changed.
    layout_ = Layout{};
    const std::size_t ss = std::size_t(sectorSize_);
    const std::size_t perSector = ss / 4;

    // Mini sectors, all mini streams together, then laid out by miniOrder.
    std::vector<int> miniStreams, regularStreams;
    std::size_t miniCount = 0, regularCount = 0;
    for (std::size_t id = 0; id < nodes_.size(); ++id) {
        const Node& node = nodes_[id];
        // An empty stream gets no sector and no layout entry; its directory entry keeps the
        // end-of-chain start.
        if (node.type != 2 || node.data.empty())
            continue;
        // The size alone decides: 4095 bytes take 64 mini sectors, 4096 bytes take whole sectors.
        if (node.data.size() < cfwMiniCutoff) {
            miniStreams.push_back(int(id));
            miniCount += cfwCeil(node.data.size(), cfwMini);
        } else {
            regularStreams.push_back(int(id));
            regularCount += cfwCeil(node.data.size(), ss);
        }
    }
    // One permutation spans the mini sectors of all streams, so a shuffle can interleave different
    // streams.
    const std::vector<std::uint32_t> miniPlace = permutation(miniCount, miniOrder, 1);
    std::size_t next = 0;
    for (int id : miniStreams) {
        auto& chain = layout_.miniSectors[id];
        for (std::size_t k = 0; k < cfwCeil(nodes_[std::size_t(id)].data.size(), cfwMini); ++k)
            chain.push_back(miniPlace[next++]);
    }
    // Three mini sectors at a sector size of 512 need 12 bytes of mini FAT and 192 bytes of mini
    // stream, so one sector for each.
    const std::size_t miniFatCount = cfwCeil(miniCount * 4, ss);
    const std::size_t rootCount = cfwCeil(miniCount * cfwMini, ss);
    const std::size_t directoryCount = cfwCeil(nodes_.size() * 128, ss);

    // FAT and DIFAT sectors cover every sector, themselves included.
    const std::size_t dataSectors = directoryCount + miniFatCount + rootCount + regularCount;
    // The FAT must also cover its own sectors, so the count is raised until it fits. With 128
    // links per sector, 127 data sectors and one FAT sector fit exactly; 128 data sectors need
    // two.
    std::size_t fatCount = 1, difatCount = 0;
    while (true) {
        // A larger minimum gives extra FAT sectors whose links stay free; a negative one counts as
        // 0.
        fatCount = std::max<std::size_t>(fatCount, std::size_t(std::max(minimumFatSectors, 0)));
        // The header lists 109 FAT sectors. Each DIFAT sector lists perSector - 1 more, as its
        // last slot points to the next: at 128 slots, 236 FAT sectors need one and 237 need two.
        difatCount = fatCount > 109 ? cfwCeil(fatCount - 109, perSector - 1) : 0;
        const std::size_t needed = cfwCeil(dataSectors + fatCount + difatCount, perSector);
        if (needed <= fatCount)
            break;
        fatCount = needed;
    }
    const std::size_t total = fatCount + difatCount + dataSectors;

    std::uint32_t base = 0;
    // Hands out the next n sector numbers as one block, permuted within itself. After one FAT
    // sector, a two-sector directory gets 1 and 2, or 2 and 1 when reversed. The order of the
    // calls below fixes where each area lies.
    auto range = [&](std::size_t n, ChainOrder order, std::uint32_t salt) {
        std::vector<std::uint32_t> p = permutation(n, order, salt);
        for (auto& s : p)
            s += base;
        base += std::uint32_t(n);
        return p;
    };
    layout_.fatSectors = range(fatCount, ChainOrder::Forward, 0);
    layout_.difatSectors = range(difatCount, ChainOrder::Forward, 0);
    layout_.directorySectors = range(directoryCount, directoryOrder, 2);
    layout_.miniFatSectors = range(miniFatCount, ChainOrder::Forward, 0);
    layout_.rootChain = range(rootCount, rootOrder, 3);
    const std::vector<std::uint32_t> regularPlace = range(regularCount, regularOrder, 4);
    next = 0;
    for (int id : regularStreams) {
        auto& chain = layout_.streamSectors[id];
        for (std::size_t k = 0; k < cfwCeil(nodes_[std::size_t(id)].data.size(), ss); ++k)
            chain.push_back(regularPlace[next++]);
    }

    // The extra sector is the header's. The zero fill also pads the last sector of each stream and
    // the header fields not set below.
    ByteArray out((total + 1) * ss, 0);
    std::vector<std::uint32_t> fat(fatCount * perSector, freeSector);
    for (auto s : layout_.fatSectors)
        fat[s] = cfwFatSector;
    for (auto s : layout_.difatSectors)
        fat[s] = cfwDifatSector;
    // Each sector's link names its successor: the chain 5, 3, 9 sets fat[5] = 3, fat[3] = 9 and
    // fat[9] to end of chain. An empty chain sets nothing.
    auto link = [&](const std::vector<std::uint32_t>& chain) {
        for (std::size_t k = 0; k < chain.size(); ++k)
            fat[chain[k]] = k + 1 < chain.size() ? chain[k + 1] : endOfChain;
    };
    link(layout_.directorySectors);
    link(layout_.miniFatSectors);
    link(layout_.rootChain);
    for (const auto& [id, chain] : layout_.streamSectors)
        link(chain);

    // Header.
    static const std::uint8_t signature[8] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};
    std::memcpy(out.data(), signature, 8);
    out[24] = 0x3E;
    // The major version goes with the sector size, which the header also gives as a power of two:
    // 2^9 = 512 for version 3, 2^12 = 4096 for version 4. Byte 32 does the same for mini sectors,
    // 2^6 = 64.
    out[26] = ss == 4096 ? 4 : 3;
    out[28] = 0xFE;
    out[29] = 0xFF;
    out[30] = ss == 4096 ? 12 : 9;
    out[32] = 6;
    // Version 3 files leave the number of directory sectors at zero.
    if (ss == 4096)
        setUint32(out, 40, std::uint32_t(directoryCount));
    setUint32(out, 44, std::uint32_t(fatCount));
    setUint32(out, 48, layout_.directorySectors.empty() ? endOfChain : layout_.directorySectors[0]);
    // Has to equal cfwMiniCutoff, as readers use it to tell which of the two tables a stream's
    // start number belongs to.
    setUint32(out, 56, 4096);
    setUint32(out, 60, layout_.miniFatSectors.empty() ? endOfChain : layout_.miniFatSectors[0]);
    setUint32(out, 64, std::uint32_t(miniFatCount));
    setUint32(out, 68, layout_.difatSectors.empty() ? endOfChain : layout_.difatSectors[0]);
    setUint32(out, 72, std::uint32_t(difatCount));
    // The 109 slots from offset 76 end exactly at byte 512; those without a FAT sector are marked
    // free.
    for (std::size_t k = 0; k < 109; ++k)
        setUint32(out, 76 + 4 * k, k < fatCount ? layout_.fatSectors[k] : freeSector);
    // DIFAT sectors: FAT sector numbers past the header's 109, then the next.
    std::size_t listed = 109;
    for (std::size_t d = 0; d < difatCount; ++d) {
        const std::size_t at = sectorOffset(layout_.difatSectors[d]);
        // "listed" runs on across DIFAT sectors, while k stops one short to leave the last slot
        // for the link set below.
        for (std::size_t k = 0; k + 1 < perSector; ++k, ++listed)
            setUint32(out, at + 4 * k, listed < fatCount ? layout_.fatSectors[listed] : freeSector);
        setUint32(out, at + 4 * (perSector - 1), d + 1 < difatCount ? layout_.difatSectors[d + 1] : endOfChain);
    }
    // The links must be complete by now, since this copies the whole table out through the FAT
    // sectors' own places.
    for (std::size_t k = 0; k < fat.size(); ++k)
        setUint32(out, sectorOffset(layout_.fatSectors[k / perSector]) + (k % perSector) * 4, fat[k]);

    // Mini FAT and the mini stream.
    std::vector<std::uint32_t> miniFat(miniFatCount * perSector, freeSector);
    for (const auto& [id, chain] : layout_.miniSectors) {
        const ByteArray& data = nodes_[std::size_t(id)].data;
        for (std::size_t k = 0; k < chain.size(); ++k) {
            miniFat[chain[k]] = k + 1 < chain.size() ? chain[k + 1] : endOfChain;
            // A mini sector's place is an offset into the mini stream, which itself lies scattered
            // along rootChain. At 512 bytes per sector, mini sector 9 starts at 576: the second
            // sector of the chain, 64 bytes in. Sector sizes are multiples of 64, so no piece
            // crosses a sector border.
            const std::size_t at = std::size_t(chain[k]) * cfwMini;
            const std::size_t n = std::min(cfwMini, data.size() - k * cfwMini);
            std::memcpy(out.data() + sectorOffset(layout_.rootChain[at / ss]) + at % ss, data.data() + k * cfwMini, n);
        }
    }
    for (std::size_t k = 0; k < miniFat.size(); ++k)
        setUint32(out, sectorOffset(layout_.miniFatSectors[k / perSector]) + (k % perSector) * 4, miniFat[k]);

    // Regular streams.
    for (const auto& [id, chain] : layout_.streamSectors) {
        const ByteArray& data = nodes_[std::size_t(id)].data;
        // The last piece is cut to what is left of the data: 5000 bytes in 512-byte sectors end
        // with a piece of 392.
        for (std::size_t k = 0; k < chain.size(); ++k)
            std::memcpy(out.data() + sectorOffset(chain[k]), data.data() + k * ss, std::min(ss, data.size() - k * ss));
    }

    // Directory: each storage's children as a right-linked list, so that a
    // breadth-first walk meets them in the order they were added.
    std::vector<std::uint32_t> left(nodes_.size(), freeSector), right(nodes_.size(), freeSector),
        child(nodes_.size(), freeSector);
    for (std::size_t id = 0; id < nodes_.size(); ++id) {
        const auto& kids = nodes_[id].children;
        if (!kids.empty())
            child[id] = std::uint32_t(kids[0]);
        // For children A, B and C, the parent's child link names A, A's right link names B and B's
        // names C. Left links stay unset.
        for (std::size_t k = 0; k + 1 < kids.size(); ++k)
            right[std::size_t(kids[k])] = std::uint32_t(kids[k + 1]);
    }
    for (std::size_t id = 0; id < nodes_.size(); ++id) {
        const Node& node = nodes_[id];
        const std::size_t at = entryOffset(int(id));
        // An unallocated entry stays zero apart from its three links, where 0 would name the root
        // entry.
        if (node.type == 0) {
            setUint32(out, at + 68, freeSector);
            setUint32(out, at + 72, freeSector);
            setUint32(out, at + 76, freeSector);
            continue;
        }
        ByteArray name = utf16LE(node.name);
        // Keeps 31 UTF-16 units, so that the 64-byte name field has room for the two zero bytes
        // that end it.
        name.resize(std::min<std::size_t>(name.size(), 62));
        std::memcpy(out.data() + at, name.data(), name.size());
        // The length counts bytes with the terminator: "Root Entry" gives 10 * 2 + 2 = 22.
        out[at + 64] = std::uint8_t(name.size() + 2);
        out[at + 66] = node.type;
        out[at + 67] = 1;
        setUint32(out, at + 68, left[id]);
        setUint32(out, at + 72, right[id]);
        setUint32(out, at + 76, child[id]);
        std::uint32_t start = endOfChain;
        std::uint32_t size = 0;
        // The root entry describes the mini stream. Its size counts whole mini sectors, padding
        // included: three of them give 192.
        if (node.type == 5) {
            start = layout_.rootChain.empty() ? endOfChain : layout_.rootChain[0];
            size = std::uint32_t(miniCount * cfwMini);
        } else if (node.type == 2) {
            size = std::uint32_t(node.data.size());
            // A stream is in one of the two maps at most. The start is a mini sector number in the
            // first and a sector number in the second; an empty stream is in neither and keeps end
            // of chain.
            if (auto mini = layout_.miniSectors.find(int(id)); mini != layout_.miniSectors.end())
                start = mini->second[0];
            else if (auto regular = layout_.streamSectors.find(int(id)); regular != layout_.streamSectors.end())
                start = regular->second[0];
        }
        setUint32(out, at + 116, start);
        setUint32(out, at + 120, size);
    }
    return out;
}

} // namespace VelmorTest
