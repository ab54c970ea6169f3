/*
 * Turns a record link or the path of a reference file into a search action. parseLinkDocument
 * first asks canSupportURI, then collects search terms either from the link text or from the lines
 * of the file, and hands them to a SearchLinkAction. A null result means that no action could be
 * made, which differs from an action without terms. No state is kept between calls.
 */
#include "Keldar/Server/ExternalLinks/HPTRIMDocumentParser.h"

#include "Keldar/Server/ExternalLinks/SearchLinkAction.h"
#include "Ostrum/Debug/Channel.h"
#include "Ostrum/Debug/Debug.h"
#include "Ostrum/StringUtil.h"

#include <boost/algorithm/string/classification.hpp>
#include <boost/algorithm/string/replace.hpp>
#include <boost/algorithm/string/split.hpp>
#include <boost/exception/diagnostic_information.hpp>
#include <boost/make_shared.hpp>
#include <boost/filesystem/operations.hpp>
#include <fmt/format.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

namespace {

const char* const kTrimParserChannel = "HPTRIMDocumentParser";
const std::string kTrimScheme = "trim://";

bool isTrimRecordLink(const std::string& text)
{
    return StringUtil::toLower(text).find(kTrimScheme) != std::string::npos;
}

// "descriptionLower:" and the record text, up to the first "/" or "?".
void addTrimRecordTerm(const std::string& text, std::vector<std::string>& terms)
{
    const std::string rest = text.size() > kTrimScheme.size() ? text.substr(kTrimScheme.size()) : std::string();
    std::vector<std::string> pieces;
    boost::algorithm::split(pieces, rest, boost::algorithm::is_any_of("?/"), boost::algorithm::token_compress_on);
    if (pieces.empty()) {
        return;
    }
    std::string record = pieces.front();
    boost::algorithm::replace_all(record, "%2f", "/");
    terms.push_back("descriptionLower:" + StringUtil::toLower(record));
}

// One term for each non-empty "URI=" line of the reference file's bytes.
std::vector<std::string> trimReferenceTerms(const std::string& bytes)
{
    std::vector<std::string> terms;
    std::size_t begin = 0;
    while (begin < bytes.size()) {
        std::size_t end = bytes.find('\n', begin);
        if (end == std::string::npos) {
            end = bytes.size();
        }
        // compare stops at the end of the bytes, so a short last line is no problem. A match also
        // means that end is at least begin + 4, which keeps the length below from wrapping.
        // "URI=123\r\nDB=X\nURI=\n" gives the single term "123".
        if (bytes.compare(begin, 4, "URI=") == 0) {
            std::string record = bytes.substr(begin + 4, end - begin - 4);
            if (!record.empty() && record.back() == '\r') {
                record.pop_back();
            }
            if (!record.empty()) {
                terms.push_back(std::move(record));
                if (terms.size() > LinkDocumentParser::MAX_TERMS) {
                    break; // enough to refuse the file
                }
            }
        }
        // For a last line without a newline this goes past the size and ends the loop.
        begin = end + 1;
    }
    return terms;
}

} // namespace

const std::string HPTRIMDocumentParser::tr5 = ".tr5";

bool HPTRIMDocumentParser::canSupportURI(std::string text)
{
    if (isTrimRecordLink(text)) {
        return true;
    }
    // Judged by the name alone, without touching the disk: "Report.TR5" has the extension ".TR5",
    // which matches once lower-cased.
    const std::string extension = boost::filesystem::path(text).extension().string();
    return !extension.empty() && StringUtil::toLower(extension) == tr5;
}

LinkActionPtr HPTRIMDocumentParser::parseLinkDocument(std::string text)
{
    try {
        if (!canSupportURI(text)) {
            return {};
        }
        std::vector<std::string> terms;
        if (isTrimRecordLink(text)) {
            addTrimRecordTerm(text, terms);
        } else {
            // A name the file system refuses throws here, and gives no action.
            if (!boost::filesystem::is_regular_file(boost::filesystem::path(text))) {
                // A path that is missing or names a folder still gives an action, with an empty
                // term list; a file that readReferenceFile does not deliver gives none.
                return boost::make_shared<SearchLinkAction>(std::move(terms), 0);
            }
            const std::optional<std::string> bytes = readReferenceFile(text, kTrimParserChannel);
            if (!bytes) {
                return {};
            }
            terms = trimReferenceTerms(*bytes);
            // Checked before the action is made, so a file over either limit is refused as a whole
            // and not cut down to its first terms.
            if (tooManyTerms(terms.size(), text, kTrimParserChannel)
                || termTooLong(terms, text, kTrimParserChannel)) {
                return {};
            }
        }
        return boost::make_shared<SearchLinkAction>(terms, 0);
    } catch (const boost::exception& e) {
        ZYR_LOG_EXCEPTION(kTrimParserChannel, fmt::format("boost::exception while attempting to parse link document: {0}",
                                                          boost::diagnostic_information(e)));
    } catch (const std::exception& e) {
        ZYR_ERROR(kTrimParserChannel, "Unexpected exception while attemping to parse link document: {0}", e.what());
    }
    return {};
}
