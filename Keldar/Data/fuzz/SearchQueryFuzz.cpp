// The search language: a typed search text (UTF-8) through the word-level
// grammar and the library's query parser, as a search runs it.
#include "Keldar/Data/SearchQueryLanguage.h"
#include "TestSupport/Fuzz/FuzzTarget.h"

std::vector<std::string> velmorFuzzSeeds()
{
    return {"quarterly report", "\"exact phrase\" and not draft", "title:budget OR content:2024*",
            "(a or b) and c~0.5 \"unclosed", "metadata:[1 TO 9] +must -mustnot ^2 \\*", "caf\xc3\xa9 \xe4\xb8\xad\xe6\x96\x87"};
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::wstring text = Lucene::StringUtils::toUnicode(reinterpret_cast<const std::uint8_t*>(data),
                                                             static_cast<int32_t>(size));
    normaliseSearchString(text);
    if (const Lucene::QueryPtr query = parseSearch(text)) {
        query->toString();
    }
    return 0;
}
