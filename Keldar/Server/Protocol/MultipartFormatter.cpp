#include "Keldar/Server/Protocol/MultipartFormatter.h"

#include "Keldar/Data/ContentTypes.h"
#include "Ostrum/Debug/Assert.h"
#include "Ostrum/ExceptionBase.h"

#include <boost/throw_exception.hpp>

#include <array>
#include <cstdint>
#include <mutex>

namespace {

const char* const kCrLf = "\r\n";
constexpr std::size_t kReadBlock = 4096;

const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Base64 over a sequence of blocks: complete 3-byte groups are encoded as
// they arrive, the 1 or 2 bytes left at a block's end wait for the next
// block, so the text does not depend on how the input was split.
class StreamingBase64 {
public:
    // Encodes into `out` (cleared first).
    void add(const unsigned char* bytes, std::size_t length, std::string& out)
    {
        out.clear();
        out.reserve((held_ + length) / 3 * 4);
        std::size_t i = 0;
        while (held_ > 0 && held_ < 3 && i < length)
            heldBytes_[held_++] = bytes[i++];
        if (held_ == 3) {
            encodeGroup(heldBytes_.data(), out);
            held_ = 0;
        }
        for (; i + 3 <= length; i += 3)
            encodeGroup(bytes + i, out);
        while (i < length)
            heldBytes_[held_++] = bytes[i++];
    }

    // The held bytes with their padding.
    std::string close()
    {
        std::string out;
        if (held_ == 1) {
            const std::uint32_t group = std::uint32_t(heldBytes_[0]) << 16;
            out += kAlphabet[(group >> 18) & 0x3f];
            out += kAlphabet[(group >> 12) & 0x3f];
            out += "==";
        } else if (held_ == 2) {
            const std::uint32_t group = (std::uint32_t(heldBytes_[0]) << 16) | (std::uint32_t(heldBytes_[1]) << 8);
            out += kAlphabet[(group >> 18) & 0x3f];
            out += kAlphabet[(group >> 12) & 0x3f];
            out += kAlphabet[(group >> 6) & 0x3f];
            out += '=';
        }
        held_ = 0;
        return out;
    }

private:
    static void encodeGroup(const unsigned char* b, std::string& out)
    {
        const std::uint32_t group = (std::uint32_t(b[0]) << 16) | (std::uint32_t(b[1]) << 8) | b[2];
        const char chars[4] = {kAlphabet[(group >> 18) & 0x3f], kAlphabet[(group >> 12) & 0x3f],
                               kAlphabet[(group >> 6) & 0x3f], kAlphabet[group & 0x3f]};
        out.append(chars, 4);
    }

    std::array<unsigned char, 3> heldBytes_{};
    std::size_t held_ = 0;
};

void write(std::ostream& out, const std::string& text)
{
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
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
    write(out, "--" + boundary() + kCrLf);
    write(out, "Content-Disposition: form-data; name=\"" + name + "\"" + kCrLf);
    write(out, "Content-Type: " + contentType + kCrLf + kCrLf);
    write(out, value);
    write(out, kCrLf);
}

void MultipartFormatter::addPart(const std::string& name, const InputStreamPtr& input)
{
    std::unique_lock<OutputStream> lock(*outputStream_);
    std::istream& in = input->get();
    std::ostream& out = outputStream_->get();
    write(out, "--" + boundary() + kCrLf);
    write(out, "Content-Disposition: form-data; name=\"" + name + "\"; filename=\"bogusName\"" + kCrLf);
    write(out, std::string("Content-Type: ") + ContentTypes::application_octet_stream + kCrLf);
    write(out, std::string("Content-Transfer-Encoding: base64") + kCrLf + kCrLf);

    StreamingBase64 encoder;
    std::array<char, kReadBlock> block;
    std::string encoded;
    for (;;) {
        in.read(block.data(), static_cast<std::streamsize>(block.size()));
        const auto count = static_cast<std::size_t>(in.gcount());
        encoder.add(reinterpret_cast<const unsigned char*>(block.data()), count, encoded);
        write(out, encoded);
        if (in.eof())
            break;
        if (!in) // a read error short of the end: the part would be cut off
            BOOST_THROW_EXCEPTION(Zyr::ExceptionBase("The input of a file part failed before its end"));
    }
    write(out, encoder.close());
    out.flush();
    checkStream("A file part did not reach the output stream");
    write(out, kCrLf);
}

void MultipartFormatter::appendLastBoundary()
{
    std::unique_lock<OutputStream> lock(*outputStream_);
    write(outputStream_->get(), "--" + boundary() + "--" + kCrLf);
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
