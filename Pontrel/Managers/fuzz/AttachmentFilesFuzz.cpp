// A message file's attachments written into an expansion folder the way the
// compound-file manager writes them (AttachmentNames::withFinalFileNames and
// writeAttachmentFile over the reader's data), an embedded message's into a
// folder of its own. Whatever the names and data: every file lands directly
// inside its folder, the page written first keeps its bytes, each written
// name is one the rule gave, and all the files together hold no more bytes
// than the message file.
#include "Pontrel/Managers/AttachmentNames.h"
#include "TestSupport/Fuzz/FuzzTarget.h"
#include "TestSupport/Outlook/MsgBuilder.h"
#include "TestSupport/Outlook/SharedChainMessage.h"

#include "Halvik/Platform/FileFormats/Outlook/OutlookMsgParser.h"
#include "Halvik/Platform/Filesystem/SafeFileName.h"
#include "Halvik/iOS/PlatformIOS/BytesIOS.h"
#include "Halvik/iOS/PlatformIOS/FilesystemIOS.h"

#include <boost/filesystem/fstream.hpp>
#include <boost/filesystem/operations.hpp>

#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <set>

namespace {

namespace fs = boost::filesystem;

// Known text, so that reading the page back at the end shows whether an attachment was written
// over it.
const std::string filesFuzzPage = "the page, written before the attachments";

// Ends in abort() because the fuzzer records a crash as a finding; a return value or a message
// alone would pass unnoticed.
[[noreturn]] void filesFuzzFail(const char* what, const std::string& detail = {})
{
    std::fprintf(stderr, "AttachmentFiles fuzz check failed: %s %s\n", what, detail.c_str());
    std::abort();
}

Halvik::ByteArray filesFuzzBytes(const std::string& text)
{
    return Halvik::ByteArray(text.begin(), text.end());
}

std::string filesFuzzText(const Halvik::ByteArray& bytes)
{
    return std::string(bytes.begin(), bytes.end());
}

// Builds a valid message with awkward attachments, so that mutation starts close to the cases the
// checks below are about.
std::string filesFuzzSample()
{
    VelmorTest::MsgBuilder builder;
    auto& message = builder.message();
    message.unicode(0x0037, "Names").string8(0x1000, "Body");
    // The names try the page's own name, climbing out of the folder, separators, duplicates, a
    // numbered name that a renamed duplicate could collide with, and 304 characters. The explicit
    // length 8 keeps the zero byte inside "nul\0byte", which would otherwise end the string after
    // three characters.
    const std::vector<std::string> names{"summary.pdf", "__index.html", "../../escape.txt", "a/b.txt", "..", ".",
                                         "scan.jpg", "scan.jpg", "scan (2).jpg", std::string(300, 'n') + ".txt",
                                         std::string("nul\0byte", 8), "back\\slash", "__index (2).html"};
    // Each attachment gets its own size and letter: the first holds 40 times "a", the second 110
    // times "b", the last of the thirteen 880 times "m".
    for (std::size_t i = 0; i < names.size(); ++i)
        message.attachment().binary(0x3701, filesFuzzBytes(std::string(40 + 70 * i, char('a' + i)))).unicode(0x3707, names[i]);
    message.attachment().binary(0x3701, filesFuzzBytes(std::string(5000, 'L'))).string8(0x3704, "SHORT.TXT");
    // Has a name but no data, to exercise the case where a single attachment fails and the rest go
    // on.
    message.attachment().unicode(0x3707, "no data.bin");
    // The embedded message repeats the page's name and the climbing name one level down, where
    // they must stay inside that message's own folder.
    auto& inner = message.attachment().unicode(0x3707, "forwarded").embeddedMessage();
    inner.unicode(0x0037, "Inner");
    inner.attachment().binary(0x3701, filesFuzzBytes("inner page?")).unicode(0x3707, "__index.html");
    inner.attachment().binary(0x3701, filesFuzzBytes("inner climb")).unicode(0x3707, "../../../inner.txt");
    return filesFuzzText(builder.build());
}

std::string filesFuzzRead(const fs::path& path)
{
    fs::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// One expanded message: its folder and the attachment names written there. The final check
// compares these names with what is on disk.
struct FilesFuzzFolder {
    fs::path path;
    std::set<std::string> names;
};

// One message's page and attachment files into folder, as the manager
// expands it; embedded messages are queued with folders of their own.
void filesFuzzExpand(Halvik::OutlookMsgParser& parser, const Halvik::OutlookMessageFields& parsed,
                     FilesFuzzFolder& folder, const Halvik::FilesystemPtr& files,
                     std::vector<std::pair<const Halvik::OutlookMessageFields*, fs::path>>& pending)
{
    fs::create_directories(folder.path);
    const auto target = std::make_shared<Halvik::FilePath>(folder.path.string(), files);
    (target / Pontrel::AttachmentNames::pageFileName)->writeString(filesFuzzPage);
    const std::shared_ptr<Halvik::OutlookMessageFields> msg = Pontrel::AttachmentNames::withFinalFileNames(parsed);
    for (const auto& attachment : msg->attachments) {
        // The number is the queue's length before the entry is added. The queue starts with
        // message-0 and never shrinks, so the first embedded message gets message-1 and no number
        // comes twice.
        if (attachment->nestedMessage) {
            // Beside, not inside: an attachment may carry any name.
            pending.emplace_back(attachment->nestedMessage.get(),
                                 folder.path.parent_path() / ("message-" + std::to_string(pending.size())));
            continue;
        }
        const std::string name = Pontrel::AttachmentNames::fileNameOf(*attachment);
        if (name.empty())
            continue;
        const std::string title = Halvik::SafeFileName::makeSafeFileName(name);
        try {
            const Halvik::FilePathPtr file = Pontrel::AttachmentNames::writeAttachmentFile(
                target, title, [&] { return parser.getAttachmentData(*attachment); });
            if (fs::path(file->path()).parent_path() != folder.path)
                filesFuzzFail("a file outside its folder:", file->path());
            // Recorded only after the write has returned. A refused attachment is not expected
            // later, so a new file that a failed write left behind shows up as one too many.
            folder.names.insert(title);
        } catch (const Halvik::BaseError&) {
            // No data, or a name the rule refuses: that attachment only.
        }
    }
}

} // namespace

std::vector<std::string> velmorFuzzSeeds()
{
    return {filesFuzzSample(),
            filesFuzzText(VelmorTest::sharedChainMessage(VelmorTest::SharedChain::attachments, 1, 9000)),
            filesFuzzText(VelmorTest::sharedChainMessage(VelmorTest::SharedChain::attachments, 60, 1500))};
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // The parser has to outlive the whole walk, because attachment data is read through it while
    // the files are written.
    Halvik::OutlookMsgParser parser(std::make_shared<Halvik::BytesIOS>(Halvik::ByteArray(data, data + size)));
    std::shared_ptr<Halvik::OutlookHeaderData> header;
    try {
        header = parser.parseData();
    } catch (const Halvik::UnsupportedFileType&) {
        // Input that is not a message file is an ordinary outcome. Any other exception from
        // parsing is not caught and counts as a crash.
        return 0;
    }
    const fs::path root = VelmorFuzz::scratchFolder() / "expansion";
    // Files left from an earlier input would upset the count below, so each run starts with an
    // empty place.
    fs::remove_all(root);
    const Halvik::FilesystemPtr files = std::make_shared<Halvik::FilesystemIOS>();
    std::vector<FilesFuzzFolder> folders;
    std::vector<std::pair<const Halvik::OutlookMessageFields*, fs::path>> pending{{header->fields.get(), root / "message-0"}};
    try {
        // Embedded messages at any depth; the walk needs no recursion.
        for (std::size_t next = 0; next < pending.size(); ++next) {
            folders.push_back({pending[next].second, {}});
            // The call appends to pending, which may move its elements. It is safe to pass the
            // message because the reference is to the object the pointer names, not to the queue's
            // entry, and the path was copied into folders before.
            filesFuzzExpand(parser, *pending[next].first, folders.back(), files, pending);
        }
    } catch (const std::exception& e) {
        // Failures of single attachments are handled inside filesFuzzExpand(), so whatever arrives
        // here is an error the expansion should not let out.
        filesFuzzFail("an exception escaped:", e.what());
    }

    std::uintmax_t written = 0;
    std::size_t seen = 0;
    // The folders that were really created, looked up for each entry found on disk.
    std::set<fs::path> made;
    for (const FilesFuzzFolder& folder : folders)
        made.insert(folder.path);
    // Walks the disk itself and not the recorded names, so files that landed somewhere unexpected
    // under the root are found as well.
    for (fs::recursive_directory_iterator it(root), end; it != end; ++it) {
        const fs::path path = it->path();
        // Tested before is_directory(), which follows links and would take a link to a folder for
        // a folder.
        if (fs::is_symlink(path))
            filesFuzzFail("a symbolic link:", path.string());
        if (fs::is_directory(path)) {
            if (!made.count(path))
                filesFuzzFail("a folder nobody made:", path.string());
            continue;
        }
        if (!made.count(path.parent_path()))
            filesFuzzFail("a file outside the folders:", path.string());
        ++seen;
        // Pages are counted in seen but not in written, because their text comes from this test
        // and not from the input.
        if (path.filename().string() == Pontrel::AttachmentNames::pageFileName) {
            if (filesFuzzRead(path) != filesFuzzPage)
                filesFuzzFail("an attachment took the page's place:", path.string());
            continue;
        }
        written += fs::file_size(path);
    }
    std::size_t expected = 0;
    for (const FilesFuzzFolder& folder : folders) {
        // One page plus the distinct attachment names: a folder with three names must hold four
        // files.
        expected += 1 + folder.names.size();
        if (folder.names.count(Pontrel::AttachmentNames::pageFileName))
            filesFuzzFail("an attachment was given the page's name");
    }
    if (seen != expected)
        filesFuzzFail("the files on disk are not the ones written");
    // Attachments that read the same stored bytes are each written in full, so a small input could
    // otherwise fill a disk. Ten files of 1,000 bytes out of a 4,000-byte input make 10,000 and
    // fail here.
    if (written > size)
        filesFuzzFail("the attachment files hold more bytes than the message file");
    fs::remove_all(root);
    return 0;
}
