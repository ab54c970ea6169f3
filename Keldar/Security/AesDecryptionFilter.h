#pragma once
// AesDecryptionFilter: a seekable Boost.Iostreams input filter that turns the
// ciphertext of an encrypted file into plaintext (AES-256 counter mode, see
// AesCtrKeystream). Every byte read from the next stage is decrypted in the
// caller's buffer, so a read costs no allocation. A seek moves the next
// stage and the keystream to the same absolute position; asking for the
// position (a seek by 0 from the current position) changes nothing. A copy
// starts afresh at position 0. One thread at a time.

#include "Keldar/Security/AesCtrKeystream.h"
#include "Keldar/Security/SeekableFilterTags.h"

#include <boost/iostreams/positioning.hpp>
#include <boost/iostreams/read.hpp>
#include <boost/iostreams/seek.hpp>

#include <ios>

class AesDecryptionFilter {
public:
    using char_type = char;
    using category = Zyr::input_seekable_filter_tag;

    AesDecryptionFilter(const Zyr::Crypto::AesKey& key, const std::uint8_t* iv) : keystream_(key, iv) {}
    virtual ~AesDecryptionFilter() = default;

    template <typename Source>
    std::streamsize read(Source& source, char* s, std::streamsize n)
    {
        const std::streamsize count = boost::iostreams::read(source, s, n);
        if (count > 0) {
            auto* bytes = reinterpret_cast<std::uint8_t*>(s);
            keystream_.process(bytes, bytes, static_cast<std::size_t>(count));
        }
        return count;
    }

    template <typename Device>
    std::streampos seek(Device& next, boost::iostreams::stream_offset offset, std::ios_base::seekdir way)
    {
        const std::streampos position = boost::iostreams::seek(next, offset, way, std::ios_base::in);
        if (!(way == std::ios_base::cur && offset == 0) && position != std::streampos(-1)) {
            keystream_.seek(static_cast<std::uint64_t>(boost::iostreams::position_to_offset(position)));
        }
        return position;
    }

private:
    AesCtrKeystream keystream_;
};
