// The program's own links, as they reach it from outside: a
// "velmordocs://" address or its web form on the link host. The web form
// asks the application whether its server is this program's; with no
// configuration that check would save one, so the configuration folder is
// emptied after every input. A first start asks before it keeps a link's
// server; the question is answered Yes or No by the input's length, so
// both paths run.
#include "Keldar/Interface/ShowDialogEvent.h"
#include "Keldar/Server/ExternalLinks/VelmorDocsLinkParser.h"
#include "Ostrum/EventBus.h"
#include "OSX/VelmorDocsOSX/PlatformOSX/Data/DataPaths.h"
#include "TestSupport/Fuzz/FuzzTarget.h"

#include <boost/filesystem/operations.hpp>

#include <atomic>

namespace {

std::atomic<bool> linkFuzzAnswerYes{false};

void linkFuzzAnswerDialogs()
{
    static const bool subscribed = [] {
        EventBus::sharedInstance().subscribe(
            [](const EventPtr& event) {
                if (const auto dialog = boost::dynamic_pointer_cast<Dialogs::ShowDialogEvent>(event))
                    dialog->setResult(linkFuzzAnswerYes ? Dialogs::DialogResult::Yes : Dialogs::DialogResult::No);
            },
            7001, typeid(Dialogs::ShowDialogEvent));
        return true;
    }();
    (void)subscribed;
}

} // namespace

std::vector<std::string> velmorFuzzSeeds()
{
    const std::string web = VelmorDocsLinkParser::linkHostPrefix();
    return {"velmordocs://search/quarterly%20report?page=3",
            "VelmorDocs://OPEN/Library/Folder/file.pdf?page=-1&page=2147483648",
            "velmordocs://l/6f1c2a",
            "velmordocs://",
            web + "docs.example.test/open/Library/a.pdf?page=1",
            web + "docs.example.test:99999/search/x",
            "https://elsewhere.example.test/" + web + "x/l/token"};
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    linkFuzzAnswerDialogs();
    linkFuzzAnswerYes = size % 2 == 0;
    const std::string text = VelmorFuzz::text(data, size);
    VelmorDocsLinkParser parser;
    parser.canSupportURI(text);
    parser.parseLinkDocument(text);
    boost::system::error_code ignored;
    boost::filesystem::remove_all(DataPaths::getConfigPath(), ignored);
    return 0;
}
