#include "TestSupport/Outlook/SharedChainMessage.h"

#include "TestSupport/Outlook/MsgBuilder.h"

#include <cstdio>
#include <string>
#include <vector>

namespace VelmorTest {

Halvik::ByteArray sharedChainMessage(SharedChain kind, int entries, std::size_t size, int sectorSize)
{
    MsgBuilder builder(sectorSize);
    auto& message = builder.message();
    message.unicode(0x0037, "One chain, many names").string8(0x1000, "Body");
    Halvik::ByteArray data(size);
    for (std::size_t i = 0; i < size; ++i)
        data[i] = std::uint8_t((i * 29 + 11) & 0xFF);
    std::vector<std::string> paths;
    for (int n = 0; n < entries; ++n) {
        // Each name's own stream is one byte; the copied start and size
        // replace it.
        Halvik::ByteArray own = n == 0 ? data : Halvik::ByteArray(1, std::uint8_t(n));
        if (kind == SharedChain::attachments) {
            char storage[40];
            std::snprintf(storage, sizeof storage, "__attach_version1.0_#%08X/", unsigned(n));
            message.attachment().binary(0x3701, std::move(own)).unicode(0x3707, "part-" + std::to_string(n) + ".bin");
            paths.push_back(storage + MsgBuilder::propertyName(0x3701, 0x0102));
        } else {
            const std::uint16_t id = std::uint16_t(0x8000 + n);
            message.binary(id, std::move(own));
            paths.push_back(MsgBuilder::propertyName(id, 0x0102));
        }
    }
    Halvik::ByteArray bytes = builder.build();
    CompoundFileWriter& writer = builder.writer();
    const std::size_t owner = writer.entryOffset(builder.entryId(paths.front()));
    auto field = [&](std::size_t at) {
        return std::uint32_t(bytes[at]) | (std::uint32_t(bytes[at + 1]) << 8) | (std::uint32_t(bytes[at + 2]) << 16) |
               (std::uint32_t(bytes[at + 3]) << 24);
    };
    const std::uint32_t start = field(owner + 116);
    const std::uint32_t length = field(owner + 120);
    for (std::size_t n = 1; n < paths.size(); ++n) {
        const int id = builder.entryId(paths[n]);
        writer.setEntryField(bytes, id, 116, start);
        writer.setEntryField(bytes, id, 120, length);
    }
    return bytes;
}

} // namespace VelmorTest
