/*
 * Implements two stream buffers over a file descriptor, one writing and one reading, with an
 * optional keystream. The writer collects plaintext, encrypts it in place and writes it out when
 * the buffer is full, on sync and before a seek. The reader fills its buffer from the file and
 * decrypts it there, or straight into the caller's memory for large requests. Whenever bytes are
 * transferred, the descriptor's offset, the counted position and the keystream must stand at the
 * same byte, so a seek that moves the descriptor moves all three.
 */
#include "Keldar/Security/AesFileBuffer.h"

#include "Keldar/Security/SeekableFilterTags.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ios>
#include <string>

namespace {

// The size of a stream's one buffer: large enough that the cipher, not the
// system calls, sets the pace, and small enough that the bytes just
// encrypted or read are still in the processor's cache when they are
// written or decrypted.
const std::size_t BUFFER_SIZE = static_cast<std::size_t>(Zyr::FILTER_CHAIN_BUFFER_SIZE);

std::uint8_t* bytesOf(char* s)
{
    return reinterpret_cast<std::uint8_t*>(s);
}

} // namespace

AesFileWriteBuffer::AesFileWriteBuffer(int fd, std::unique_ptr<AesCtrKeystream> keystream)
    : fd_(fd)
    , keystream_(std::move(keystream))
    , buffer_(BUFFER_SIZE)
{
    setp(buffer_.data(), buffer_.data() + buffer_.size());
}

AesFileWriteBuffer::~AesFileWriteBuffer()
{
    // Bytes still buffered are not written here; a caller that wants them in the file must sync
    // first.
    if (fd_ >= 0) {
        ::close(fd_);
    }
}

// Repeats write(2), since one call may take fewer bytes than offered: if 4096 of 10000 are taken,
// the next call offers the remaining 5904. When it returns false, part of the bytes may already be
// in the file.
bool AesFileWriteBuffer::writeAll(const char* bytes, std::size_t count)
{
    while (count > 0) {
        const ssize_t written = ::write(fd_, bytes, count);
        if (written < 0 && errno == EINTR) {
            continue;
        }
        if (written <= 0) {
            return false;
        }
        bytes += written;
        count -= static_cast<std::size_t>(written);
    }
    return true;
}

// Encrypts the put area in place, writes it and empties it. The ciphertext replaces the plaintext,
// so the same bytes must not pass through here twice. With nothing buffered it succeeds without
// touching the file.
bool AesFileWriteBuffer::writeBuffer()
{
    if (failed_) {
        return false;
    }
    const std::size_t count = static_cast<std::size_t>(pptr() - pbase());
    if (count > 0) {
        if (keystream_) {
            keystream_->process(bytesOf(pbase()), bytesOf(pbase()), count);
        }
        if (!writeAll(pbase(), count)) {
            // The keystream has moved past bytes the file did not take: every
            // later write fails too.
            failed_ = true;
            // With no put area, later puts go to overflow(), which failed_ then refuses.
            setp(nullptr, nullptr);
            return false;
        }
        // The file offset of pbase(), hence moved after the write has succeeded.
        bufferPosition_ += count;
    }
    setp(buffer_.data(), buffer_.data() + buffer_.size());
    return true;
}

AesFileWriteBuffer::int_type AesFileWriteBuffer::overflow(int_type c)
{
    if (!writeBuffer()) {
        return traits_type::eof();
    }
    if (!traits_type::eq_int_type(c, traits_type::eof())) {
        *pptr() = traits_type::to_char_type(c);
        pbump(1);
    }
    // An eof argument asks for a write-out without a character; returning it unchanged would
    // report failure.
    return traits_type::not_eof(c);
}

std::streamsize AesFileWriteBuffer::xsputn(const char* s, std::streamsize n)
{
    std::streamsize done = 0;
    const auto size = static_cast<std::streamsize>(buffer_.size());
    while (done < n) {
        // Earlier buffered bytes must reach the file first, so this path needs an empty put area.
        // After a failure both pointers are null and compare equal, hence the test of failed_. If
        // the buffer held 10 bytes, 25 encrypted bytes would go out as 10 and 10 with 5 buffered;
        // plain, as one write of 20 with 5 buffered.
        if (pptr() == pbase() && n - done >= size && !failed_) {
            // A whole buffer's worth with nothing buffered: encrypted on the
            // way from the caller's memory into the buffer (or, plain,
            // written from there), with no copy first.
            const char* from = s + done;
            // Plain, every whole buffer's worth in one call.
            const std::size_t count = keystream_ ? buffer_.size() : static_cast<std::size_t>((n - done) / size * size);
            if (keystream_) {
                // The buffer is scratch space here: pptr() does not move, so the put area stays
                // empty.
                keystream_->process(bytesOf(buffer_.data()), reinterpret_cast<const std::uint8_t*>(from), count);
                from = buffer_.data();
            }
            if (!writeAll(from, count)) {
                failed_ = true;
                setp(nullptr, nullptr);
                break;
            }
            bufferPosition_ += count;
            done += static_cast<std::streamsize>(count);
            continue;
        }
        const std::streamsize room = epptr() - pptr();
        // Either the buffer is full and writing it makes room, or an earlier failure left no put
        // area and the loop ends.
        if (room <= 0) {
            if (!writeBuffer()) {
                break;
            }
            continue;
        }
        const std::streamsize count = std::min(room, n - done);
        std::memcpy(pptr(), s + done, static_cast<std::size_t>(count));
        pbump(static_cast<int>(count));
        done += count;
    }
    return done;
}

int AesFileWriteBuffer::sync()
{
    return writeBuffer() ? 0 : -1;
}

AesFileWriteBuffer::pos_type AesFileWriteBuffer::seekoff(off_type off, std::ios_base::seekdir way,
                                                         std::ios_base::openmode which)
{
    if (!(which & std::ios_base::out) || failed_) {
        return pos_type(off_type(-1));
    }
    // Asking for the position writes nothing: with bufferPosition_ 4096 and 100 bytes buffered the
    // answer is 4196.
    if (way == std::ios_base::cur && off == 0) {
        return pos_type(static_cast<off_type>(bufferPosition_ + static_cast<std::uint64_t>(pptr() - pbase())));
    }
    // The buffered bytes belong at the old position, so they go out before the descriptor moves.
    // This also brings the descriptor to the logical position from which SEEK_CUR counts.
    if (!writeBuffer()) {
        return pos_type(off_type(-1));
    }
    const int whence = way == std::ios_base::beg ? SEEK_SET : way == std::ios_base::cur ? SEEK_CUR : SEEK_END;
    const off_t position = ::lseek(fd_, static_cast<off_t>(off), whence);
    if (position < 0) {
        return pos_type(off_type(-1));
    }
    bufferPosition_ = static_cast<std::uint64_t>(position);
    if (keystream_) {
        keystream_->seek(bufferPosition_);
    }
    return pos_type(static_cast<off_type>(position));
}

AesFileWriteBuffer::pos_type AesFileWriteBuffer::seekpos(pos_type pos, std::ios_base::openmode which)
{
    return seekoff(off_type(pos), std::ios_base::beg, which);
}

AesFileReadBuffer::AesFileReadBuffer(int fd, std::unique_ptr<AesCtrKeystream> keystream)
    : fd_(fd)
    , keystream_(std::move(keystream))
    , buffer_(BUFFER_SIZE)
{
    setg(buffer_.data(), buffer_.data(), buffer_.data());
}

AesFileReadBuffer::~AesFileReadBuffer()
{
    if (fd_ >= 0) {
        ::close(fd_);
    }
}

// Reads up to one buffer and advances filePosition_, the offset just after the last byte read; 0
// means end of file. It overwrites the buffer, so callers empty the get area first.
std::size_t AesFileReadBuffer::readIntoBuffer()
{
    ssize_t got = 0;
    do {
        got = ::read(fd_, buffer_.data(), buffer_.size());
    } while (got < 0 && errno == EINTR);
    if (got < 0) {
        throw std::ios_base::failure(std::string("Reading the file failed: ") + std::strerror(errno));
    }
    filePosition_ += static_cast<std::uint64_t>(got);
    return static_cast<std::size_t>(got);
}

AesFileReadBuffer::int_type AesFileReadBuffer::underflow()
{
    if (gptr() < egptr()) {
        return traits_type::to_int_type(*gptr());
    }
    char* const begin = buffer_.data();
    // Emptied before the read, so that a throw leaves no stale bytes and filePosition_ still
    // matches the get area.
    setg(begin, begin, begin);
    const std::size_t count = readIntoBuffer();
    // Advancing by the count actually read keeps the keystream at filePosition_ after a short read
    // too.
    if (count > 0 && keystream_) {
        keystream_->process(bytesOf(begin), bytesOf(begin), count);
    }
    setg(begin, begin, begin + count);
    return count == 0 ? traits_type::eof() : traits_type::to_int_type(*gptr());
}

std::streamsize AesFileReadBuffer::xsgetn(char* s, std::streamsize n)
{
    std::streamsize done = std::min<std::streamsize>(egptr() - gptr(), n);
    if (done > 0) {
        std::memcpy(s, gptr(), static_cast<std::size_t>(done));
        gbump(static_cast<int>(done));
    }
    // Whole buffers' worth: each read into the buffer, then decrypted (or
    // copied) into the caller's memory while it is still in the cache.
    const auto size = static_cast<std::streamsize>(buffer_.size());
    // One read may return a whole buffer, so the direct path runs while the caller has room for
    // that. With a 10-byte buffer, 3 bytes left in it and n = 28, full reads give 3, then 10 and
    // 10 directly, then 5 through underflow(), leaving 5 buffered.
    if (n - done >= size) {
        char* const begin = buffer_.data();
        // seekoff() counts back from filePosition_ by the get area's length, so the area must be
        // empty while reads bypass it.
        setg(begin, begin, begin);
        while (n - done >= size) {
            const std::size_t count = readIntoBuffer();
            if (count == 0) {
                return done;
            }
            if (keystream_) {
                keystream_->process(bytesOf(s + done), bytesOf(begin), count);
            } else {
                std::memcpy(s + done, begin, count);
            }
            done += static_cast<std::streamsize>(count);
        }
    }
    while (done < n) {
        if (traits_type::eq_int_type(underflow(), traits_type::eof())) {
            break;
        }
        const std::streamsize count = std::min<std::streamsize>(egptr() - gptr(), n - done);
        std::memcpy(s + done, gptr(), static_cast<std::size_t>(count));
        gbump(static_cast<int>(count));
        done += count;
    }
    return done;
}

AesFileReadBuffer::pos_type AesFileReadBuffer::seekoff(off_type off, std::ios_base::seekdir way,
                                                       std::ios_base::openmode which)
{
    if (!(which & std::ios_base::in)) {
        return pos_type(off_type(-1));
    }
    // With filePosition_ 8192, 4096 bytes in the buffer and 1000 of them unread, the buffer starts
    // at 4096 and the reader stands at 7192.
    const std::uint64_t bufferStart = filePosition_ - static_cast<std::uint64_t>(egptr() - eback());
    const std::uint64_t current = filePosition_ - static_cast<std::uint64_t>(egptr() - gptr());
    if (way == std::ios_base::cur && off == 0) {
        return pos_type(static_cast<off_type>(current));
    }
    off_type target = off;
    if (way == std::ios_base::cur) {
        target += static_cast<off_type>(current);
    } else if (way == std::ios_base::end) {
        // Asking fstat for the size leaves the descriptor at filePosition_, which the in-buffer
        // case below relies on.
        struct stat st {};
        if (::fstat(fd_, &st) != 0) {
            return pos_type(off_type(-1));
        }
        target += static_cast<off_type>(st.st_size);
    }
    if (target < 0) {
        return pos_type(off_type(-1));
    }
    const auto position = static_cast<std::uint64_t>(target);
    // The keystream stays at filePosition_ here, as the buffered bytes are already decrypted. A
    // target equal to filePosition_ just empties the get area, and the next read continues from
    // there.
    if (position >= bufferStart && position <= filePosition_) {
        // Still in the buffer: nothing to read again.
        setg(eback(), eback() + (position - bufferStart), egptr());
        return pos_type(target);
    }
    if (::lseek(fd_, static_cast<off_t>(target), SEEK_SET) < 0) {
        return pos_type(off_type(-1));
    }
    filePosition_ = position;
    // The old bytes belong to another place in the file; an empty get area makes the next read
    // refill from the new one.
    setg(buffer_.data(), buffer_.data(), buffer_.data());
    if (keystream_) {
        keystream_->seek(position);
    }
    return pos_type(target);
}

AesFileReadBuffer::pos_type AesFileReadBuffer::seekpos(pos_type pos, std::ios_base::openmode which)
{
    return seekoff(off_type(pos), std::ios_base::beg, which);
}
