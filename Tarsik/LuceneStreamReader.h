#pragma once
// A Lucene++ Reader over a UTF-8 byte stream, handing out one decoded
// character per read() call; the index analyses a node's parsed content from
// it. Only consumers that read one character at a time may use it: the
// buffer read throws. The text ends at the end of the stream or at a byte
// sequence that does not decode. Used by one thread, for one field.

#include <lucene++/LuceneHeaders.h>

#include <boost/shared_ptr.hpp>

#include <istream>

class LuceneStreamReader : public Lucene::Reader {
public:
    static const int32_t STREAM_EOF;

    explicit LuceneStreamReader(boost::shared_ptr<std::istream> stream);
    ~LuceneStreamReader() override;

    // The next character, or STREAM_EOF.
    int32_t read() override;
    // Throws std::runtime_error: not supported.
    int32_t read(wchar_t* buffer, int32_t offset, int32_t length) override;
    // Releases the stream.
    void close() override;
    bool markSupported() override;
    // Clears the stream's error state and seeks it to byte 0; characters
    // already decoded stay pending.
    void reset() override;
    int64_t length() override;

private:
    boost::shared_ptr<std::istream> stream_;
    Lucene::String pending_;
    Lucene::String::size_type next_ = 0;
};
