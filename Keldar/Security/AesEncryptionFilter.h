#pragma once
// AesEncryptionFilter: a seekable Boost.Iostreams output filter that
// encrypts what is written into ciphertext of the same length (AES-256
// counter mode, see AesCtrKeystream). The keystream advances by exactly the
// bytes the next stage accepts, so writing in pieces or at once gives the
// same file. A seek moves the next stage and the keystream to the same
// absolute position; asking for the position changes nothing. A flush
// pushes the next stage's buffer into the file and throws when that fails,
// so a flush of the stream reports a write the file did not take. The working
// buffer grows to the largest write once and is kept. A copy starts afresh
// at position 0. One thread at a time.

#include "Keldar/Security/AesCtrKeystream.h"
#include "Keldar/Security/SeekableFilterTags.h"

#include <boost/iostreams/flush.hpp>
#include <boost/iostreams/positioning.hpp>
#include <boost/iostreams/seek.hpp>
#include <boost/iostreams/write.hpp>

#include <ios>
#include <vector>

class AesEncryptionFilter {
public:
    using char_type = char;
    using category = Zyr::output_seekable_flushable_filter_tag;

    AesEncryptionFilter(const Zyr::Crypto::AesKey& key, const std::uint8_t* iv) : keystream_(key, iv) {}
    AesEncryptionFilter(const AesEncryptionFilter& other) : keystream_(other.keystream_) {}
    AesEncryptionFilter& operator=(const AesEncryptionFilter&) = delete;
    virtual ~AesEncryptionFilter() = default;

    template <typename Sink>
    std::streamsize write(Sink& sink, const char* s, std::streamsize n)
    {
        if (n <= 0) {
            return 0;
        }
        if (buffer_.size() < static_cast<std::size_t>(n)) {
            buffer_.resize(static_cast<std::size_t>(n));
        }
        const std::uint64_t start = keystream_.position();
        keystream_.process(buffer_.data(), reinterpret_cast<const std::uint8_t*>(s), static_cast<std::size_t>(n));
        const std::streamsize written = boost::iostreams::write(sink, reinterpret_cast<const char*>(buffer_.data()), n);
        if (written < n) {
            // The caller writes the rest again; its keystream must be there.
            keystream_.seek(start + static_cast<std::uint64_t>(written > 0 ? written : 0));
        }
        return written;
    }

    // Every byte this filter has passed on is already in the next stage;
    // the next stage's own buffer must reach the file too.
    template <typename Sink>
    bool flush(Sink& sink)
    {
        if (!boost::iostreams::flush(sink)) {
            throw std::ios_base::failure("The encrypted bytes did not reach the file");
        }
        return true;
    }

    template <typename Device>
    std::streampos seek(Device& next, boost::iostreams::stream_offset offset, std::ios_base::seekdir way)
    {
        const std::streampos position = boost::iostreams::seek(next, offset, way, std::ios_base::out);
        if (!(way == std::ios_base::cur && offset == 0) && position != std::streampos(-1)) {
            keystream_.seek(static_cast<std::uint64_t>(boost::iostreams::position_to_offset(position)));
        }
        return position;
    }

private:
    AesCtrKeystream keystream_;
    std::vector<std::uint8_t> buffer_;
};
