#include "Pontrel/Managers/AttachmentNames.h"

#include "Halvik/Platform/Filesystem/SafeFileName.h"

#include <unordered_map>
#include <unordered_set>

namespace Pontrel::AttachmentNames {

namespace {

namespace Safe = Halvik::SafeFileName;

// "stem (n).ext", cut so that it stays one name of at most 255 bytes. The
// extension starts at the last dot that is not the first character.
std::string numberedName(const std::string& name, std::size_t number)
{
    const std::string suffix = " (" + std::to_string(number) + ")";
    const std::size_t dot = name.rfind('.');
    std::string stem = name;
    std::string extension;
    if (dot != std::string::npos && dot > 0 && name.size() - dot + suffix.size() < Safe::maxFileNameBytes) {
        stem = name.substr(0, dot);
        extension = name.substr(dot);
    }
    const std::size_t room = Safe::maxFileNameBytes - suffix.size() - extension.size();
    return Safe::truncateUtf8(stem, room) + suffix + extension;
}

} // namespace

std::vector<std::string> uniqueFileNames(const std::vector<std::string>& names)
{
    std::vector<std::string> safe;
    safe.reserve(names.size());
    for (const std::string& name : names) {
        safe.push_back(Safe::makeSafeFileName(name));
    }
    // Every safe name is reserved up front, so a numbered name never takes
    // one that a later attachment carries itself.
    std::unordered_set<std::string> taken(safe.begin(), safe.end());
    std::unordered_set<std::string> given;
    std::vector<std::string> result(safe.size());
    std::vector<bool> placed(safe.size(), false);
    // The next number to try per name: the numbers below it are taken (taken
    // only grows), so a name repeated k times costs k tries, not k squared.
    std::unordered_map<std::string, std::size_t> nextNumber;
    // Names that are safe as they are come first: the first of each keeps it.
    for (std::size_t i = 0; i < safe.size(); ++i) {
        if (names[i] == safe[i] && given.insert(safe[i]).second) {
            result[i] = safe[i];
            placed[i] = true;
        }
    }
    for (std::size_t i = 0; i < safe.size(); ++i) {
        if (placed[i]) {
            continue;
        }
        std::string chosen = safe[i];
        if (given.count(chosen) != 0) {
            std::size_t& number = nextNumber.try_emplace(safe[i], 2).first->second;
            for (;; ++number) {
                chosen = numberedName(safe[i], number);
                if (taken.count(chosen) == 0) {
                    break;
                }
            }
            ++number;
            taken.insert(chosen);
        }
        given.insert(chosen);
        result[i] = std::move(chosen);
    }
    return result;
}

} // namespace Pontrel::AttachmentNames
