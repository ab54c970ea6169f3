#pragma once
// InputStream: the decrypting file stream that LocalStorage hands out, with
// a mutex for callers that share one stream between threads (the stream
// itself takes no lock, and its keystream is part of its state). Held
// through InputStreamPtr; the file closes when the last holder lets go.

#include "Keldar/Security/AesDecryptionStream.h"

#include <boost/shared_ptr.hpp>

#include <mutex>
#include <string>

class InputStream : public AesDecryptionStream {
public:
    using AesDecryptionStream::AesDecryptionStream;

    // No error, end or failure flag on the stream.
    bool good();
    bool eof();

    // The rest of the plaintext as one byte string, without a leading UTF-8
    // byte-order mark. Starts by reading three bytes; when they are not the
    // mark it returns to position 0, so call it on a fresh stream.
    std::string readToString();

    void lock() { mutex_.lock(); }
    void unlock() { mutex_.unlock(); }
    bool try_lock() { return mutex_.try_lock(); }

private:
    std::mutex mutex_;
};

using InputStreamPtr = boost::shared_ptr<InputStream>;
