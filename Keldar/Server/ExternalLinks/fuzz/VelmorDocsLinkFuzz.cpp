// The program's own links, as they reach it from outside: a
// "velmordocs://" address or its web form on the link host. The web form
// asks the application whether its server is this program's; with no
// configuration that check would save one, so the configuration folder is
// emptied after every input.
#include "Keldar/Server/ExternalLinks/VelmorDocsLinkParser.h"
#include "Keldar/Server/ExternalLinks/fuzz/LinkFuzzActions.h"
#include "OSX/VelmorDocsOSX/PlatformOSX/Data/DataPaths.h"
#include "TestSupport/Fuzz/FuzzTarget.h"

#include <boost/filesystem/operations.hpp>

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
    VelmorFuzz::installHeldLinkActions();
    const std::string text = VelmorFuzz::text(data, size);
    VelmorDocsLinkParser parser;
    parser.canSupportURI(text);
    parser.parseLinkDocument(text);
    boost::system::error_code ignored;
    boost::filesystem::remove_all(DataPaths::getConfigPath(), ignored);
    return 0;
}
