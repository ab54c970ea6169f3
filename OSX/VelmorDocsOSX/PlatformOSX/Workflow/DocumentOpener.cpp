#include "OSX/VelmorDocsOSX/PlatformOSX/Workflow/DocumentOpener.h"

#include "OSX/VelmorDocsOSX/PlatformOSX/Data/MimeDatabase.h"
#include "Ostrum/Debug/Channel.h"
#include "Ostrum/Task/WorkQueue.h"

#include <boost/filesystem/path.hpp>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <spawn.h>
#include <sys/wait.h>

extern char** environ;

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
    std::vector<char*> argv;
    for (std::string& argument : arguments) {
        argv.push_back(argument.data());
    }
    argv.push_back(nullptr);
    pid_t child = 0;
    const int result = ::posix_spawnp(&child, argv[0], nullptr, nullptr, argv.data(), environ);
    if (result != 0) {
        ZYR_ERROR(kDocumentOpenerChannel, "Could not start {0} for {1}: {2}", arguments[0], path,
                  std::strerror(result));
        return false;
    }
    // Reaped so it leaves no zombie; nothing waits for its answer.
    WorkQueue::sharedInstance().performOnWorkerThread([child] {
        int status = 0;
        while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
        }
    });
    return true;
}
