#include "Pontrel/Managers/AttachmentNames.h"

#include "Halvik/Platform/FileFormats/Outlook/OutlookFields.h"
#include "Halvik/Platform/Filesystem/SafeFileName.h"
#include "Halvik/Util/BaseError.h"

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
    // one that a later attachment carries itself; the page's name is given
    // before any attachment asks.
    std::unordered_set<std::string> taken(safe.begin(), safe.end());
    taken.insert(pageFileName);
    std::unordered_set<std::string> given{pageFileName};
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

std::string fileNameOf(const Halvik::OutlookAttachment& attachment)
{
    if (attachment.longFilename && !attachment.longFilename->empty()) {
        return *attachment.longFilename;
    }
    return attachment.filename.value_or(std::string());
}

std::shared_ptr<Halvik::OutlookMessageFields> withFinalFileNames(const Halvik::OutlookMessageFields& msg)
{
    std::vector<std::size_t> files;
    std::vector<std::string> names;
    for (std::size_t i = 0; i < msg.attachments.size(); ++i) {
        const auto& attachment = msg.attachments[i];
        if (attachment && !attachment->nestedMessage && !fileNameOf(*attachment).empty()) {
            files.push_back(i);
            names.push_back(fileNameOf(*attachment));
        }
    }
    const std::vector<std::string> unique = uniqueFileNames(names);
    auto renamed = std::make_shared<Halvik::OutlookMessageFields>(msg);
    for (std::size_t k = 0; k < files.size(); ++k) {
        auto copy = std::make_shared<Halvik::OutlookAttachment>(*msg.attachments[files[k]]);
        if (copy->longFilename && !copy->longFilename->empty()) {
            copy->longFilename = unique[k];
        } else {
            copy->filename = unique[k];
        }
        renamed->attachments[files[k]] = std::move(copy);
    }
    return renamed;
}

Halvik::FilePathPtr writeAttachmentFile(const Halvik::FilePathPtr& folder, const std::string& name,
                                        const std::function<Halvik::BytesPtr()>& read)
{
    std::string expected = folder->path();
    if (expected.empty() || expected.back() != '/') {
        expected += '/';
    }
    expected += name;
    const Halvik::FilePathPtr file = folder / name;
    if (!Safe::isOneComponent(name) || Safe::makeSafeFileName(name) != name || file->path() != expected) {
        throw Halvik::BaseError("File name does not stay inside its folder: " + name);
    }
    if (name == pageFileName) {
        throw Halvik::BaseError("File name is the message page's own: " + name);
    }
    if (!file->exists()) {
        const Halvik::BytesPtr data = read();
        file->writeBytes(*data);
    }
    return file;
}

} // namespace Pontrel::AttachmentNames
