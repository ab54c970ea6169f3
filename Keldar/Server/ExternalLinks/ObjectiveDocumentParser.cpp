/*
 * Turns a reference file on disk into a search for the terms it lists. The path's extension
 * decides acceptance without touching the disk; parsing then reads the file, cuts it into trimmed
 * lines and applies the shared limits before it builds the action. The search itself runs only
 * when that action is executed.
 */
#include "Keldar/Server/ExternalLinks/ObjectiveDocumentParser.h"

#include "Keldar/Server/ExternalLinks/SearchLinkAction.h"
#include "Ostrum/Debug/Channel.h"
#include "Ostrum/StringUtil.h"

#include <boost/make_shared.hpp>

#include <iterator>
#include <vector>

namespace {

const char* const kObjectiveParserChannel = "ObjectiveDocumentParser";

bool isClassicSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// The last path element's part from its last dot, dot included.
std::string objectiveExtensionOf(const std::string& path)
{
    // Cutting at the last slash first keeps a dot in a folder name out of it: "a.obr/readme" has
    // no extension, while "a/X.OBR" gives ".OBR".
    const std::size_t slash = path.rfind('/');
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    const std::size_t dot = name.rfind('.');
    return dot == std::string::npos ? std::string() : name.substr(dot);
}

// Trims both ends but keeps inner spaces: " A 12 \r" becomes "A 12", and a line of white space
// adds nothing.
void addObjectiveTerm(std::string line, std::vector<std::string>& terms)
{
    std::size_t begin = 0;
    std::size_t end = line.size();
    while (begin < end && isClassicSpace(line[begin])) {
        ++begin;
    }
    while (end > begin && isClassicSpace(line[end - 1])) {
        --end;
    }
    if (end > begin) {
        terms.push_back(line.substr(begin, end - begin));
    }
}

} // namespace

const std::string ObjectiveDocumentParser::obr = ".obr";

bool ObjectiveDocumentParser::canSupportURI(std::string text)
{
    if (isURI(text)) {
        return false;
    }
    return StringUtil::toLower(objectiveExtensionOf(text)) == obr;
}

LinkActionPtr ObjectiveDocumentParser::parseLinkDocument(std::string text)
{
    if (!canSupportURI(text)) {
        return {};
    }
    const std::optional<std::string> read = readReferenceFile(text, kObjectiveParserChannel);
    if (!read) {
        return {};
    }
    const std::string& bytes = *read;
    std::vector<std::string> terms;
    std::size_t begin = 0;
    // The bound includes size() so that the last line needs no line feed. For "A\nB" the passes
    // cover 0 to 1 and 2 to 3, then begin is 4 and the loop ends; an empty file makes one pass
    // that adds nothing.
    while (begin <= bytes.size()) {
        std::size_t end = bytes.find('\n', begin);
        if (end == std::string::npos) {
            end = bytes.size();
        }
        addObjectiveTerm(bytes.substr(begin, end - begin), terms);
        // Checked after every line, so reading stops at the 1025th term instead of collecting them
        // all; blank lines do not count.
        if (tooManyTerms(terms.size(), text, kObjectiveParserChannel)) {
            return {};
        }
        begin = end + 1;
    }
    if (termTooLong(terms, text, kObjectiveParserChannel)) {
        return {};
    }
    // A file without terms still gives an action, but its execute finds no query and answers
    // false.
    return boost::make_shared<SearchLinkAction>(std::move(terms), 0);
}
