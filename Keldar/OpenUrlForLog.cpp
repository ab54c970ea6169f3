/*
 * Cuts a URL after its first word by plain text searches, without decoding or validating it; text
 * without "://" comes back whole.
 */
#include "Keldar/OpenUrlForLog.h"

#include <algorithm>

std::string openUrlForLog(const std::string& url)
{
    const std::size_t schemeEnd = url.find("://");
    if (schemeEnd == std::string::npos) {
        return url;
    }
    const std::size_t wordBegin = schemeEnd + 3;
    const std::size_t wordEnd = std::min(url.find_first_of("/?#", wordBegin), url.size());
    std::string word = url.substr(wordBegin, wordEnd - wordBegin);
    const std::size_t at = word.rfind('@');
    if (at != std::string::npos) {
        word.erase(0, at + 1);
    }
    std::string logged = url.substr(0, wordBegin) + word;
    if (wordEnd < url.size()) {
        logged += url[wordEnd] == '/' ? "/\u2026" : "\u2026";
    }
    return logged;
}
