#include "OSX/VelmorDocsOSX/PlatformOSX/Workflow/DocumentOpener.h"

#include "OSX/VelmorDocsOSX/PlatformOSX/Data/MimeDatabase.h"
#include "Ostrum/Debug/Channel.h"

#include <boost/filesystem/path.hpp>

#include "Halvik/Platform/ProcessLauncher.h"
#include "Halvik/Util/BaseError.h"

#include <gio/gdesktopappinfo.h>
#include <gio/gio.h>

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

bool DocumentOpener::refused(const EditableDocumentPtr& document)
{
    if (!document) {
        ZYR_ERROR(kDocumentOpenerChannel, "No document to open");
        return true;
    }
    const std::string path = document->getFilePath();
    if (isExecutableType(path)) {
        ZYR_ERROR(kDocumentOpenerChannel, "Refusing to hand {0} to another program: its type is executable", path);
        return true;
    }
    return false;
}

long DocumentOpener::launchDefaultApplication(const EditableDocumentPtr& document)
{
    if (refused(document)) {
        return -1;
    }
    const std::string path = document->getFilePath();
    const MimeDatabase& database = MimeDatabase::sharedInstance();
    const std::string type
        = database.canonicalType(database.mimeTypeForFileName(boost::filesystem::path(path).filename().string()));
    GAppInfo* const application = g_app_info_get_default_for_type(type.c_str(), FALSE);
    if (!application || !G_IS_DESKTOP_APP_INFO(application)) {
        if (application) {
            g_object_unref(application);
        }
        return open(document) ? 0 : -1;
    }
    GFile* const file = g_file_new_for_path(path.c_str());
    char* const uri = g_file_get_uri(file);
    GList uris{uri, nullptr, nullptr};
    long pid = 0;
    GError* error = nullptr;
    // Not reaped by GLib, so the id stays this child's until the caller
    // has seen its exit.
    const gboolean started = g_desktop_app_info_launch_uris_as_manager(
        G_DESKTOP_APP_INFO(application), &uris, nullptr,
        static_cast<GSpawnFlags>(G_SPAWN_SEARCH_PATH | G_SPAWN_DO_NOT_REAP_CHILD), nullptr, nullptr,
        [](GDesktopAppInfo*, GPid child, gpointer into) { *static_cast<long*>(into) = static_cast<long>(child); },
        &pid, &error);
    if (!started) {
        ZYR_ERROR(kDocumentOpenerChannel, "Could not start {0} for {1}: {2}", g_app_info_get_id(application), path,
                  error ? error->message : "unknown error");
    }
    if (error) {
        g_error_free(error);
    }
    g_free(uri);
    g_object_unref(file);
    g_object_unref(application);
    return started ? pid : -1;
}

bool DocumentOpener::launch(const EditableDocumentPtr& document, std::vector<std::string> arguments)
{
    if (refused(document)) {
        return false;
    }
    const std::string path = document->getFilePath();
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
