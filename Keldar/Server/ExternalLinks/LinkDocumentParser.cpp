/*
 * Gives the concrete parsers their shared guards for files that come from outside. A parser first
 * reads the whole file through a bounded read, then has the number and the length of its terms
 * checked. Each refusal for size, count or length is logged on the channel the parser passes in,
 * and the parser is left to turn it into an empty action.
 */
#include "Keldar/Server/ExternalLinks/LinkDocumentParser.h"

#include "Ostrum/Debug/Channel.h"
#include "Ostrum/Debug/ChannelContainer.h"

#include <boost/filesystem/fstream.hpp>
#include <boost/filesystem/operations.hpp>
#include <fmt/format.h>

#include <algorithm>

namespace {

// The channel varies by parser: ZYR_WARN would keep the first one.
void warnOn(const char* channel, const std::string& message)
{
    const boost::shared_ptr<Zyr::Channel> log = Zyr::ChannelContainer::GetChannel(channel);
    if (log->GetThreshold() <= Zyr::Channel::WARN) {
        log->Message(Zyr::Channel::WARN, message);
    }
}

} // namespace

std::optional<std::string> LinkDocumentParser::readReferenceFile(const std::string& text, const char* channel)
{
    const boost::filesystem::path path(text);
    boost::system::error_code error;
    // The error_code overload does not throw, so a missing path simply fails the test, as a
    // directory does; neither is logged. Symbolic links are followed, so one that leads to a
    // regular file passes.
    if (!boost::filesystem::is_regular_file(boost::filesystem::status(path, error))) {
        return std::nullopt;
    }
    // Read one byte past the limit, so a file that grew since it was
    // looked at is refused too.
    std::string bytes;
    {
        boost::filesystem::ifstream in(path, std::ios::binary);
        bytes.resize(MAX_FILE_BYTES + 1);
        in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        // A short read leaves the stream failed and gcount tells how much arrived: for a 10-byte
        // file the read asks for 1048577 bytes, gets 10, and the buffer shrinks to 10. A read that
        // fills the buffer keeps all 1048577 bytes, which the next test refuses; a file of exactly
        // 1048576 passes.
        bytes.resize(in ? bytes.size() : static_cast<std::size_t>(std::max<std::streamsize>(in.gcount(), 0)));
    }
    if (bytes.size() > MAX_FILE_BYTES) {
        warnOn(channel, fmt::format("Reference file {0} is larger than {1} bytes; not opened", text, MAX_FILE_BYTES));
        return std::nullopt;
    }
    return bytes;
}

bool LinkDocumentParser::tooManyTerms(std::size_t count, const std::string& path, const char* channel)
{
    // The limit itself is allowed: 1024 terms pass, 1025 do not.
    if (count <= MAX_TERMS) {
        return false;
    }
    warnOn(channel, fmt::format("Reference file {0} holds more than {1} terms; not opened", path, MAX_TERMS));
    return true;
}

bool LinkDocumentParser::termTooLong(const std::vector<std::string>& terms, const std::string& path,
                                     const char* channel)
{
    // Sizes are bytes, not characters, and one overlong term refuses the whole file rather than
    // being skipped.
    for (const std::string& term : terms) {
        if (term.size() > MAX_TERM_BYTES) {
            warnOn(channel,
                   fmt::format("Reference file {0} holds a term longer than {1} bytes; not opened", path, MAX_TERM_BYTES));
            return true;
        }
    }
    return false;
}
