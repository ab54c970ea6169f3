// AttachmentNames::uniqueFileNames over lists of names split from any bytes
// (at "\n"). Every answer is one path component of at most 255 bytes, never
// "." or "..", never the page's own name, the names are pairwise distinct, a
// name already safe, unique and not the page's stays, and the rule changes
// nothing when it runs on its answer.
#include "Pontrel/Managers/AttachmentNames.h"
#include "TestSupport/Fuzz/FuzzTarget.h"

#include "Halvik/Platform/Filesystem/SafeFileName.h"

#include <cstdlib>
#include <map>
#include <set>

namespace {

std::vector<std::string> splitLines(const std::string& text)
{
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (std::size_t at = text.find('\n'); at != std::string::npos; at = text.find('\n', start)) {
        lines.push_back(text.substr(start, at - start));
        start = at + 1;
    }
    lines.push_back(text.substr(start));
    return lines;
}

void check(bool holds)
{
    if (!holds) {
        std::abort();
    }
}

} // namespace

std::vector<std::string> velmorFuzzSeeds()
{
    return {"summary.pdf\nRe: figures\ndata.csv\n../../.profile\nscan.jpg\nscan.jpg",
            "scan.jpg\nscan.jpg\nscan (2).jpg\n.\n..\n\n/\n",
            "__index.html\n__index (2).html\n__index.html\nindex.html",
            std::string(300, 'n') + ".txt\n" + std::string(300, 'n') + ".txt\n" + std::string("a\0b\x7f:c", 6)};
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::vector<std::string> names = splitLines(VelmorFuzz::text(data, size));
    const std::vector<std::string> result = Pontrel::AttachmentNames::uniqueFileNames(names);
    check(result.size() == names.size());
    std::map<std::string, int> counts;
    for (const std::string& name : names) {
        ++counts[name];
    }
    std::set<std::string> seen;
    for (std::size_t i = 0; i < result.size(); ++i) {
        const std::string& name = result[i];
        check(Halvik::SafeFileName::isOneComponent(name));
        check(name.size() <= Halvik::SafeFileName::maxFileNameBytes);
        check(Halvik::SafeFileName::makeSafeFileName(name) == name);
        check(seen.insert(name).second);
        check(name != Pontrel::AttachmentNames::pageFileName);
        if (counts[names[i]] == 1 && Halvik::SafeFileName::makeSafeFileName(names[i]) == names[i] &&
            names[i] != Pontrel::AttachmentNames::pageFileName) {
            check(name == names[i]);
        }
    }
    check(Pontrel::AttachmentNames::uniqueFileNames(result) == result);
    return 0;
}
