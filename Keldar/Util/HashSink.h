#pragma once
// HashSink: a write-only Boost.Iostreams sink that computes the SHA-1 digest
// of every byte written through it. Stream pipelines copy their devices, so
// all copies of a sink share one state; its mutex makes writes and getHash
// safe from several threads (each write is fed whole). A write after
// getHash starts a new digest.

#include "Keldar/Security/Sha1Hash.h"

#include <boost/iostreams/categories.hpp>
#include <boost/shared_ptr.hpp>

#include <cstdint>
#include <iosfwd>
#include <mutex>
#include <string>

class HashSink {
public:
    using char_type = char;
    using category = boost::iostreams::sink_tag;

    struct State {
        Sha1HashPtr hash;
        // The finished digest; empty while the digest is open.
        std::string result;
        std::int64_t byteCount = 0;
        std::mutex mutex;

        // Starts a new digest. Called with the mutex held, or before the
        // state is shared.
        void reset();
    };

    HashSink();

    std::streamsize write(const char* bytes, std::streamsize n);
    // 40 lower-case hexadecimal digits of everything written since the last
    // reset; the same text until the next write.
    std::string getHash();

private:
    boost::shared_ptr<State> state_;
};
