#pragma once
// CompoundFileWriter: writes compound files (the container of Outlook
// messages) for tests, fuzz seeds and benchmarks: storages and streams, 512-
// or 4096-byte sectors, regular and mini streams on chains laid out in any
// order, a FAT padded to a given number of sectors (with DIFAT sectors past
// 109), unallocated directory slots, and afterwards faults patched into the
// built bytes (loops, sectors outside the file, wrong sizes).

#include "Halvik/Util/Bytes.h"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace VelmorTest {

enum class ChainOrder {
    Forward,  // consecutive sectors
    Reverse,  // the chain runs backwards through the file
    Shuffled, // a fixed pseudo-random order (the writer's seed)
};

class CompoundFileWriter {
public:
    static constexpr std::uint32_t endOfChain = 0xFFFFFFFE;
    static constexpr std::uint32_t freeSector = 0xFFFFFFFF;
    static constexpr int rootEntry = 0;

    explicit CompoundFileWriter(int sectorSize = 512);

    // Entry ids, in directory order (the root is 0).
    int addStorage(int parent, const std::string& name);
    int addStream(int parent, const std::string& name, Halvik::ByteArray data);
    // A slot of type 0 that no link names.
    int addUnallocated();

    // Chain layouts: regular stream sectors (all streams together), mini
    // sectors (all mini streams together), the mini stream's own sectors and
    // the directory's sectors.
    ChainOrder regularOrder = ChainOrder::Forward;
    ChainOrder miniOrder = ChainOrder::Forward;
    ChainOrder rootOrder = ChainOrder::Forward;
    ChainOrder directoryOrder = ChainOrder::Forward;
    // At least this many FAT sectors (the rest of them free).
    int minimumFatSectors = 0;
    std::uint32_t seed = 7;

    Halvik::ByteArray build();

    // Where the last build put things (sector and mini sector numbers).
    struct Layout {
        std::vector<std::uint32_t> fatSectors;
        std::vector<std::uint32_t> difatSectors;
        std::vector<std::uint32_t> directorySectors;
        std::vector<std::uint32_t> miniFatSectors;
        std::vector<std::uint32_t> rootChain;
        std::map<int, std::vector<std::uint32_t>> streamSectors;
        std::map<int, std::vector<std::uint32_t>> miniSectors;
    };
    const Layout& layout() const { return layout_; }
    int sectorSize() const { return sectorSize_; }

    // Faults, patched into bytes from the last build.
    std::size_t sectorOffset(std::uint32_t sector) const { return (std::size_t(sector) + 1) * std::size_t(sectorSize_); }
    std::size_t entryOffset(int entry) const;
    void setFat(Halvik::ByteArray& bytes, std::uint32_t sector, std::uint32_t next) const;
    void setMiniFat(Halvik::ByteArray& bytes, std::uint32_t miniSector, std::uint32_t next) const;
    // A 32-bit field of a directory entry (68 left, 72 right, 76 child,
    // 116 start, 120 size).
    void setEntryField(Halvik::ByteArray& bytes, int entry, int fieldOffset, std::uint32_t value) const;
    static void setUint32(Halvik::ByteArray& bytes, std::size_t offset, std::uint32_t value);

    // UTF-8 to UTF-16LE, no terminator.
    static Halvik::ByteArray utf16LE(const std::string& text);

private:
    struct Node {
        std::string name;
        std::uint8_t type = 0;
        Halvik::ByteArray data;
        std::vector<int> children;
    };
    std::vector<std::uint32_t> permutation(std::size_t n, ChainOrder order, std::uint32_t salt) const;

    int sectorSize_;
    std::vector<Node> nodes_;
    Layout layout_;
};

} // namespace VelmorTest
