#include "Keldar/Server/Protocol/MultipartFormatter.h"

#include "Keldar/Data/ContentTypes.h"
#include "Ostrum/Debug/Assert.h"
#include "Ostrum/ExceptionBase.h"

#include <boost/throw_exception.hpp>

#include <algorithm>
#include <array>
#include <cstring>
#include <cstdint>
#include <initializer_list>
#include <mutex>
#include <string_view>
#include <vector>

namespace {

const char* const kCrLf = "\r\n";
constexpr std::size_t kReadBlock = 4096;

const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Base64 over a sequence of blocks, written to the stream: complete 3-byte
// groups are encoded as they arrive, the 1 or 2 bytes left at a block's end
// wait for the next block, so the text does not depend on how the input was
// split. The characters gather in a buffer of its own, so the stream gets
// few large writes.
class Base64Writer {
public:
    explicit Base64Writer(std::ostream& out) : out_(out) {}

    void add(const unsigned char* bytes, std::size_t length)
    {
        std::size_t i = 0;
        while (held_ > 0 && held_ < 3 && i < length)
            heldBytes_[held_++] = bytes[i++];
        if (held_ == 3) {
            encodeGroup(heldBytes_.data());
            held_ = 0;
        }
        while (i + 3 <= length) {
            if (used_ + 4 > buffer_.size())
                flush();
            // As many whole groups as the buffer and the input allow.
            const std::size_t groups = std::min((length - i) / 3, (buffer_.size() - used_) / 4);
            char* out = buffer_.data() + used_;
            for (std::size_t g = 0; g < groups; ++g, i += 3, out += 4)
                encodeInto(bytes + i, out);
            used_ += groups * 4;
        }
        while (i < length)
            heldBytes_[held_++] = bytes[i++];
    }

    // Writes the held bytes with their padding and everything buffered.
    void close()
    {
        if (held_ > 0) {
            heldBytes_[held_] = 0;
            if (held_ == 1)
                heldBytes_[2] = 0;
            const std::size_t chars = held_ + 1;
            encodeGroup(heldBytes_.data());
            for (std::size_t pad = chars; pad < 4; ++pad)
                buffer_[used_ - 4 + pad] = '=';
            held_ = 0;
        }
        flush();
    }

private:
    void encodeGroup(const unsigned char* b)
    {
        if (used_ + 4 > buffer_.size())
            flush();
        encodeInto(b, buffer_.data() + used_);
        used_ += 4;
    }

    // Two characters per lookup: the table maps 12 bits to a pair.
    static void encodeInto(const unsigned char* b, char* out)
    {
        static const std::array<char, 2 * 4096> pairs = [] {
            std::array<char, 2 * 4096> table{};
            for (std::size_t v = 0; v < 4096; ++v) {
                table[2 * v] = kAlphabet[v >> 6];
                table[2 * v + 1] = kAlphabet[v & 0x3f];
            }
            return table;
        }();
        const std::uint32_t group = (std::uint32_t(b[0]) << 16) | (std::uint32_t(b[1]) << 8) | b[2];
        std::memcpy(out, &pairs[2 * (group >> 12)], 2);
        std::memcpy(out + 2, &pairs[2 * (group & 0xfff)], 2);
    }

    void flush()
    {
        out_.write(buffer_.data(), static_cast<std::streamsize>(used_));
        used_ = 0;
    }

    std::ostream& out_;
    std::vector<char> buffer_ = std::vector<char>(64 * 1024);
    std::size_t used_ = 0;
    std::array<unsigned char, 3> heldBytes_{};
    std::size_t held_ = 0;
};

// The pieces one after the other.
void write(std::ostream& out, std::initializer_list<std::string_view> pieces)
{
    for (const std::string_view piece : pieces)
        out.write(piece.data(), static_cast<std::streamsize>(piece.size()));
}

} // namespace

MultipartFormatter::MultipartFormatter(OutputStreamPtr outputStream) : outputStream_(std::move(outputStream))
{
    Zyr::Assert(BOOST_CURRENT_FUNCTION, __FILE__, __LINE__, "outputStream", outputStream_);
}

MultipartFormatter::~MultipartFormatter() = default;

std::string MultipartFormatter::boundary()
{
    return "frontier";
}

void MultipartFormatter::addPart(const std::string& name, const std::string& value, const std::string& contentType)
{
    std::unique_lock<OutputStream> lock(*outputStream_);
    std::ostream& out = outputStream_->get();
    const std::string delimiter = boundary();
    write(out, {"--", delimiter, kCrLf});
    write(out, {"Content-Disposition: form-data; name=\"", name, "\"", kCrLf});
    write(out, {"Content-Type: ", contentType, kCrLf, kCrLf});
    write(out, {value, kCrLf});
}

void MultipartFormatter::addPart(const std::string& name, const InputStreamPtr& input)
{
    std::unique_lock<OutputStream> lock(*outputStream_);
    std::istream& in = input->get();
    std::ostream& out = outputStream_->get();
    const std::string delimiter = boundary();
    write(out, {"--", delimiter, kCrLf});
    write(out, {"Content-Disposition: form-data; name=\"", name, "\"; filename=\"bogusName\"", kCrLf});
    write(out, {"Content-Type: ", ContentTypes::application_octet_stream, kCrLf});
    write(out, {"Content-Transfer-Encoding: base64", kCrLf, kCrLf});

    Base64Writer encoder(out);
    std::array<char, kReadBlock> block;
    for (;;) {
        in.read(block.data(), static_cast<std::streamsize>(block.size()));
        encoder.add(reinterpret_cast<const unsigned char*>(block.data()), static_cast<std::size_t>(in.gcount()));
        if (in.eof())
            break;
        if (!in) // a read error short of the end: the part would be cut off
            BOOST_THROW_EXCEPTION(Zyr::ExceptionBase("The input of a file part failed before its end"));
    }
    encoder.close();
    out.flush();
    checkStream("A file part did not reach the output stream");
    write(out, {kCrLf});
}

void MultipartFormatter::appendLastBoundary()
{
    std::unique_lock<OutputStream> lock(*outputStream_);
    const std::string delimiter = boundary();
    write(outputStream_->get(), {"--", delimiter, "--", kCrLf});
    outputStream_->get().flush();
    checkStream("The multipart body did not reach the output stream");
}

void MultipartFormatter::checkStream(const char* what)
{
    const bool good = outputStream_->good();
    Zyr::Assert(BOOST_CURRENT_FUNCTION, __FILE__, __LINE__, "outputStream->get().good()", good);
    if (!good)
        BOOST_THROW_EXCEPTION(Zyr::ExceptionBase(what));
}
