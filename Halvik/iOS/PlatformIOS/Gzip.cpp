/*
 * Compresses and inflates whole buffers with zlib. compress makes one pass into a buffer sized for
 * the worst case, while decompress grows its output in chunks because the final size is unknown.
 * Failures end in a runtime_error, after an initialised stream has been released.
 */
#include "Halvik/iOS/PlatformIOS/Gzip.h"

#include <zlib.h>

#include <limits>
#include <stdexcept>
#include <string>

namespace Halvik::Gzip {

namespace {

constexpr int gzipWindowBits = 15 + 16;   // gzip header and trailer
constexpr int detectWindowBits = 15 + 32; // gzip or zlib, from the header
constexpr std::size_t chunkSize = 64 * 1024;

[[noreturn]] void fail(const char* what, int code, const z_stream& stream)
{
    std::string text = std::string(what) + " failed (" + std::to_string(code) + ")";
    if (stream.msg) {
        text += ": ";
        text += stream.msg;
    }
    throw std::runtime_error(text);
}

void checkSize(const ByteArray& input)
{
    // zlib counts input in a uInt; a larger size would be cut off by the casts below and only part
    // of the data processed.
    if (input.size() > std::numeric_limits<uInt>::max()) {
        throw std::runtime_error("input too large for one zlib call");
    }
}

} // namespace

ByteArray compress(const ByteArray& input)
{
    ByteArray out;
    if (input.empty()) {
        return out;
    }
    checkSize(input);
    z_stream stream{};
    int rc = deflateInit2(&stream, Z_DEFAULT_COMPRESSION, Z_DEFLATED, gzipWindowBits, 8, Z_DEFAULT_STRATEGY);
    if (rc != Z_OK) {
        fail("deflateInit2", rc, stream);
    }
    stream.next_in = const_cast<Bytef*>(input.data());
    stream.avail_in = static_cast<uInt>(input.size());
    // deflateBound gives the worst-case size, so a single Z_FINISH call can end the stream; the
    // buffer is trimmed to total_out afterwards.
    out.resize(deflateBound(&stream, stream.avail_in));
    stream.next_out = out.data();
    stream.avail_out = static_cast<uInt>(out.size());
    rc = deflate(&stream, Z_FINISH);
    if (rc != Z_STREAM_END) {
        deflateEnd(&stream);
        fail("deflate", rc, stream);
    }
    out.resize(stream.total_out);
    deflateEnd(&stream);
    return out;
}

ByteArray decompress(const ByteArray& input)
{
    ByteArray out;
    if (input.empty()) {
        return out;
    }
    checkSize(input);
    z_stream stream{};
    int rc = inflateInit2(&stream, detectWindowBits);
    if (rc != Z_OK) {
        fail("inflateInit2", rc, stream);
    }
    stream.next_in = const_cast<Bytef*>(input.data());
    stream.avail_in = static_cast<uInt>(input.size());
    for (;;) {
        const std::size_t used = out.size();
        // Growing may move the buffer, so next_out is set anew on each round.
        out.resize(used + chunkSize);
        stream.next_out = out.data() + used;
        stream.avail_out = static_cast<uInt>(chunkSize);
        rc = inflate(&stream, Z_NO_FLUSH);
        // Keeps only what was produced: with used 65536 and 65036 bytes left over, 500 were
        // written and the size becomes 66036.
        out.resize(used + chunkSize - stream.avail_out);
        if (rc == Z_STREAM_END) {
            if (stream.avail_in == 0) {
                break;
            }
            // Another gzip member follows.
            rc = inflateReset(&stream);
            if (rc != Z_OK) {
                inflateEnd(&stream);
                fail("inflateReset", rc, stream);
            }
            // inflateReset keeps next_in and avail_in, so the next member starts right after the
            // previous trailer. Trailing bytes that form no valid header make inflate fail.
            continue;
        }
        if (rc == Z_OK) {
            continue;
        }
        // Z_BUF_ERROR with no input left means the stream was cut short.
        inflateEnd(&stream);
        fail("inflate", rc, stream);
    }
    inflateEnd(&stream);
    return out;
}

} // namespace Halvik::Gzip
