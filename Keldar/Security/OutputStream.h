#pragma once
// OutputStream: the encrypting file stream that LocalStorage hands out, with
// a mutex for callers that share one stream between threads (a multipart
// writer holds it for a whole part; the stream itself takes no lock). Held
// through OutputStreamPtr; the last holder's release flushes and closes the
// file.

#include "Keldar/Security/AesEncryptionStream.h"

#include <boost/shared_ptr.hpp>

#include <mutex>

class OutputStream : public AesEncryptionStream {
public:
    using AesEncryptionStream::AesEncryptionStream;

    // No error, end or failure flag on the stream.
    bool good();

    void lock() { mutex_.lock(); }
    void unlock() { mutex_.unlock(); }

private:
    std::mutex mutex_;
};

using OutputStreamPtr = boost::shared_ptr<OutputStream>;
