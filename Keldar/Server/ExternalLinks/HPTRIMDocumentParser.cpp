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
#include <boost/filesystem/fstream.hpp>
#include <boost/filesystem/operations.hpp>
#include <fmt/format.h>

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

// One term for each non-empty "URI=" line of the reference file.
void addTrimReferenceTerms(const boost::filesystem::path& path, std::vector<std::string>& terms)
{
    if (!boost::filesystem::is_regular_file(path)) {
        return;
    }
    boost::filesystem::ifstream in(path, std::ios::binary);
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind("URI=", 0) != 0) {
            continue;
        }
        std::string record = line.substr(4);
        if (!record.empty() && record.back() == '\r') {
            record.pop_back();
        }
        if (!record.empty()) {
            terms.push_back(record);
        }
    }
}

} // namespace

const std::string HPTRIMDocumentParser::tr5 = ".tr5";

bool HPTRIMDocumentParser::canSupportURI(std::string text)
{
    if (isTrimRecordLink(text)) {
        return true;
    }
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
            addTrimReferenceTerms(text, terms);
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
