#pragma once
// ZyrInputStream: a request body as the HTTP transport pulls it. It wraps
// the core's decrypting reader of the encrypted post-data file and hands out
// the plaintext in pieces of at most 4096 bytes, so a body of any size is
// sent with a small constant amount of memory; every piece advances the
// request's upload progress stage (when there is one). copy() opens the same
// file again from its first byte, for a transport that has to send the body
// a second time; the copy shares the progress stage.
//
// A failed read of the core stream is reported as such (read() returns -1)
// and never as the end of the body, so a body that cannot be read in full is
// never sent as if it were complete.
//
// No lock: one thread at a time reads a stream (the transfer thread). The
// progress stage takes its own lock.

#include "Keldar/Interface/ItemProgressStage.h"
#include "Keldar/Security/InputStream.h"

#include <boost/filesystem/path.hpp>
#include <boost/shared_ptr.hpp>

#include <cstddef>
#include <cstdint>

class ZyrInputStream;
using ZyrInputStreamPtr = boost::shared_ptr<ZyrInputStream>;

class ZyrInputStream {
public:
    // The platform's stream status values that this stream takes.
    enum Status : std::uint64_t { NotOpen = 0, Open = 2, Reading = 3, AtEnd = 5, Closed = 6 };

    static constexpr std::size_t MaxPiece = 4096;

    ZyrInputStream(InputStreamPtr inputStream, ItemProgressStagePtr uploadProgress,
                   boost::filesystem::path postDataPath);

    void open() { streamStatus_ = Open; }
    // The core stream closes with its last holder, not here.
    void close() { streamStatus_ = Closed; }

    // Reads the next piece of at most min(capacity, MaxPiece) bytes into the
    // buffer and returns its size: 0 at the end of the body, -1 when the core
    // stream failed (logged). Reading before open() or after close() reads.
    std::int64_t read(char* buffer, std::size_t capacity);

    bool hasBytesAvailable() const { return true; }
    Status streamStatus() const { return streamStatus_; }
    std::uint64_t totalBytesRead() const { return totalBytesRead_; }
    const boost::filesystem::path& postDataPath() const { return postDataPath_; }

    // A new stream over the same file with the same progress stage, opened
    // with key type 0; empty (and logged) when the file is gone or cannot be
    // opened.
    ZyrInputStreamPtr copy() const;

private:
    InputStreamPtr inputStream_;
    std::uint64_t totalBytesRead_ = 0;
    Status streamStatus_ = NotOpen;
    ItemProgressStagePtr uploadProgress_;
    boost::filesystem::path postDataPath_;
};
