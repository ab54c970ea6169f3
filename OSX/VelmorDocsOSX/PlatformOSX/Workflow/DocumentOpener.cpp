#include "OSX/VelmorDocsOSX/PlatformOSX/Workflow/DocumentOpener.h"

#include "OSX/VelmorDocsOSX/PlatformOSX/Data/MimeDatabase.h"
#include "Ostrum/Debug/Channel.h"

#include <boost/filesystem/path.hpp>

#include "Halvik/Platform/ProcessLauncher.h"
#include "Halvik/Util/BaseError.h"

#include <algorithm>

namespace {

const char* const kDocumentOpenerChannel = "DocumentOpener";

} // namespace

const std::vector<std::string>& DocumentOpener::executableTypes()
{
    static const std::vector<std::string> types{"application/x-executable", "application/x-sharedlib",
                                                "application/x-shellscript", "application/x-desktop"};
    return types;
}

bool DocumentOpener::isExecutableType(const std::string& path)
{
    const MimeDatabase& database = MimeDatabase::sharedInstance();
    const std::string type
        = database.canonicalType(database.mimeTypeForFileName(boost::filesystem::path(path).filename().string()));
    const std::vector<std::string>& refused = executableTypes();
    return std::find(refused.begin(), refused.end(), type) != refused.end();
}

bool DocumentOpener::open(const EditableDocumentPtr& document)
{
    return launch(document, {"xdg-open"});
}

bool DocumentOpener::openWith(const EditableDocumentPtr& document, const std::string& desktopEntry)
{
    return launch(document, {"gio", "launch", desktopEntry});
}

bool DocumentOpener::launch(const EditableDocumentPtr& document, std::vector<std::string> arguments)
{
    if (!document) {
        ZYR_ERROR(kDocumentOpenerChannel, "No document to open");
        return false;
    }
    const std::string path = document->getFilePath();
    if (isExecutableType(path)) {
        ZYR_ERROR(kDocumentOpenerChannel, "Refusing to hand {0} to another program: its type is executable", path);
        return false;
    }
    arguments.push_back(path);
    // Nothing waits for the handler's answer; the launcher reaps it. A
    // program that cannot be started is known on return.
    const auto started = Halvik::ProcessLauncher::shared()->launch(arguments);
    const bool refused = started->rejected();
    if (refused) {
        ZYR_ERROR(kDocumentOpenerChannel, "Could not start {0} for {1}: {2}", arguments[0], path,
                  Halvik::errorDescription(started->error()));
    }
    started->failed([](const Halvik::ErrorValue&) {});
    if (refused) {
        return false;
    }
    return true;
}
