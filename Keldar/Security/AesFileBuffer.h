#pragma once
// The stream buffers of the gateway's files: one open file descriptor (owned,
// closed with the buffer) and, for an encrypted file, the counter-mode
// keystream of that file (see AesCtrKeystream); without one the bytes pass
// as they are. They stand where a Boost.Iostreams chain of the encrypting or
// decrypting filter over the file stood, and behave as it did, with one
// buffer instead of one per stage and no copy between stages:
//
// - AesFileWriteBuffer keeps the plaintext written in its one buffer; when
//   it is full, on sync() and before a seek the buffer is encrypted in place
//   and written to the file whole (a short write, or one that fails, makes
//   the buffer fail for good: overflow gives eof and sync() -1, so the
//   stream turns bad). Asking for the position (a seek by 0 from the
//   current position) writes nothing; any other seek moves the file and
//   the keystream to the same absolute position.
// - AesFileReadBuffer reads into its buffer and decrypts it in place; a read
//   of at least a buffer's size is read a buffer at a time and decrypted on
//   the way into the caller's memory. A read the system refuses throws
//   std::ios_base::failure (the stream turns bad), so an error is never
//   taken for the end of the file. A seek within the bytes in the buffer
//   reads nothing again; any other moves the file and the keystream.
//
// One thread at a time.

#include "Keldar/Security/AesCtrKeystream.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <streambuf>

// The one buffer of a gateway stream, starting at a page border. The
// kernel copies to and from memory at some offsets several times slower
// (16 bytes past a cache line, where large heap blocks begin), so the
// system calls only ever see this buffer, never the caller's memory.
class AesFileBufferMemory {
public:
    explicit AesFileBufferMemory(std::size_t size)
        : bytes_(static_cast<char*>(::operator new[](size, ALIGNMENT)))
        , size_(size)
    {
    }
    char* data() { return bytes_.get(); }
    std::size_t size() const { return size_; }

private:
    static constexpr std::align_val_t ALIGNMENT{4096};
    struct Free {
        void operator()(char* bytes) const { ::operator delete[](bytes, ALIGNMENT); }
    };
    std::unique_ptr<char[], Free> bytes_;
    std::size_t size_;
};

class AesFileWriteBuffer : public std::streambuf {
public:
    // The keystream may be null (a plain file).
    AesFileWriteBuffer(int fd, std::unique_ptr<AesCtrKeystream> keystream);
    AesFileWriteBuffer(const AesFileWriteBuffer&) = delete;
    AesFileWriteBuffer& operator=(const AesFileWriteBuffer&) = delete;
    // Closes the file; bytes still buffered are not written (sync first).
    ~AesFileWriteBuffer() override;

    // Whether every byte written so far reached the file.
    bool failed() const { return failed_; }

protected:
    int_type overflow(int_type c) override;
    std::streamsize xsputn(const char* s, std::streamsize n) override;
    int sync() override;
    pos_type seekoff(off_type off, std::ios_base::seekdir way, std::ios_base::openmode which) override;
    pos_type seekpos(pos_type pos, std::ios_base::openmode which) override;

private:
    // Encrypts the buffered bytes and writes them; false once anything failed.
    bool writeBuffer();
    bool writeAll(const char* bytes, std::size_t count);

    int fd_;
    std::unique_ptr<AesCtrKeystream> keystream_;
    AesFileBufferMemory buffer_;
    // The file position of the buffer's first byte.
    std::uint64_t bufferPosition_ = 0;
    bool failed_ = false;
};

class AesFileReadBuffer : public std::streambuf {
public:
    // The keystream may be null (a plain file).
    AesFileReadBuffer(int fd, std::unique_ptr<AesCtrKeystream> keystream);
    AesFileReadBuffer(const AesFileReadBuffer&) = delete;
    AesFileReadBuffer& operator=(const AesFileReadBuffer&) = delete;
    ~AesFileReadBuffer() override;

protected:
    int_type underflow() override;
    std::streamsize xsgetn(char* s, std::streamsize n) override;
    pos_type seekoff(off_type off, std::ios_base::seekdir way, std::ios_base::openmode which) override;
    pos_type seekpos(pos_type pos, std::ios_base::openmode which) override;

private:
    // Reads up to a buffer's worth at the file position into the buffer,
    // not yet decrypted; 0 at the end of the file; throws on a read error.
    std::size_t readIntoBuffer();

    int fd_;
    std::unique_ptr<AesCtrKeystream> keystream_;
    AesFileBufferMemory buffer_;
    // The file position just past the buffer's last byte (the descriptor's).
    std::uint64_t filePosition_ = 0;
};
