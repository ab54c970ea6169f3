#pragma once
// What the Outlook reader's tests share: messages from the test writer go
// through a file in a scratch folder and come back as the caller's Bytes.

#include "Halvik/Platform/FileFormats/Outlook/OutlookMsgParser.h"
#include "Halvik/iOS/PlatformIOS/BytesIOS.h"
#include "TestSupport/TestSupport.h"

#include <boost/filesystem/fstream.hpp>

#include <iterator>
#include <memory>

namespace VelmorTest {

inline Halvik::BytesPtr outlookThroughFile(const Halvik::ByteArray& bytes)
{
    TempDir folder;
    const boost::filesystem::path file = folder / "message.msg";
    {
        boost::filesystem::ofstream out(file, std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    }
    boost::filesystem::ifstream in(file, std::ios::binary);
    Halvik::ByteArray read((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return std::make_shared<Halvik::BytesIOS>(std::move(read));
}

inline std::unique_ptr<Halvik::OutlookMsgParser> outlookParser(const Halvik::ByteArray& bytes)
{
    return std::make_unique<Halvik::OutlookMsgParser>(outlookThroughFile(bytes));
}

// A recognisable pattern of n bytes.
inline Halvik::ByteArray outlookPattern(std::size_t n, unsigned salt = 1)
{
    Halvik::ByteArray out(n);
    for (std::size_t i = 0; i < n; ++i)
        out[i] = std::uint8_t((i * 131 + salt * 17 + (i >> 8)) & 0xFF);
    return out;
}

} // namespace VelmorTest
