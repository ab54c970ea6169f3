#include "OSX/VelmorDocsOSX/PlatformOSX/Workflow/DocumentOpener.h"

#include "OSX/VelmorDocsOSX/PlatformOSX/Data/MimeDatabase.h"
#include "Ostrum/Debug/Channel.h"
#include "Ostrum/StringUtil.h"

#include <boost/filesystem/path.hpp>

#include "Halvik/Platform/ProcessLauncher.h"
#include "Halvik/Util/BaseError.h"

#include <gio/gdesktopappinfo.h>
#include <gio/gio.h>

#include <algorithm>
#include <fstream>

namespace {

const char* const kDocumentOpenerChannel = "DocumentOpener";

// Enough of the copy for every magic rule of the shared MIME database
// (the deepest look at ISO 9660 images, some 32 KiB in).
constexpr std::streamsize kSniffedBytes = 64 * 1024;

// Windows programs, scripts and shortcuts that the system's database may
// not know by name, though Wine or another runner takes them.
struct NamedType {
    const char* extension;
    const char* type;
};
constexpr NamedType kWindowsRunnables[] = {
    {"bat", "application/x-bat"},
    {"cmd", "application/x-bat"},
    {"com", "application/x-ms-dos-executable"},
    {"cpl", "application/x-ms-dos-executable"},
    {"exe", "application/x-ms-dos-executable"},
    {"pif", "application/x-ms-dos-executable"},
    {"scr", "application/x-ms-dos-executable"},
    {"dll", "application/x-msdownload"},
    {"msi", "application/x-msi"},
    {"msp", "application/x-msi"},
    {"lnk", "application/x-ms-shortcut"},
    {"vbe", "text/vbscript"},
    {"vbs", "text/vbscript"},
    {"js", "application/javascript"},
    {"jse", "application/javascript"},
    {"wsf", "application/x-wsh"},
    {"wsh", "application/x-wsh"},
    {"hta", "application/hta"},
    {"ps1", "application/x-powershell"},
    {"psm1", "application/x-powershell"},
    {"reg", "text/x-ms-regedit"},
    {"jar", "application/x-java-archive"},
};

// The types a Windows compatibility layer makes up for the extensions its
// programs claim: whatever it is, a Windows program gets the file.
constexpr char kWineExtensionTypes[] = "application/x-wine-extension-";

std::string lowerExtension(const std::string& fileName)
{
    const auto dot = fileName.find_last_of('.');
    return StringUtil::toLower(dot == std::string::npos ? std::string() : fileName.substr(dot + 1));
}

std::string guessedType(const char* fileName, const std::string& content)
{
    const auto* const data = content.empty() ? nullptr : reinterpret_cast<const guchar*>(content.data());
    char* const guessed = g_content_type_guess(fileName, data, content.size(), nullptr);
    std::string type = guessed ? guessed : "";
    g_free(guessed);
    return type;
}

// The head of the copy; empty when it is not a readable file (a bundle's
// folder is judged by its name).
std::string headOf(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    std::string head(static_cast<std::size_t>(kSniffedBytes), '\0');
    if (!file.read(head.data(), kSniffedBytes) && !file.eof()) {
        return {};
    }
    head.resize(static_cast<std::size_t>(std::max<std::streamsize>(file.gcount(), 0)));
    return head;
}

// JSON and its dialects are data, though the database files them under
// JavaScript and so under executable.
bool isData(const std::string& type)
{
    return g_content_type_is_a(type.c_str(), "application/json");
}

bool runs(const std::string& type)
{
    if (type.empty() || isData(type)) {
        return false;
    }
    if (type.compare(0, sizeof kWineExtensionTypes - 1, kWineExtensionTypes) == 0) {
        return true;
    }
    const std::vector<std::string>& refused = DocumentOpener::executableTypes();
    return std::any_of(refused.begin(), refused.end(), [&type](const std::string& runner) {
        return g_content_type_is_a(type.c_str(), runner.c_str());
    });
}

// The first type of the copy that runs, by its name and by its content;
// empty when none does.
std::string runnableTypeOf(const std::string& path)
{
    const std::string fileName = boost::filesystem::path(path).filename().string();
    const MimeDatabase& database = MimeDatabase::sharedInstance();
    std::vector<std::string> types{guessedType(fileName.c_str(), {}),
                                   database.canonicalType(database.mimeTypeForFileName(fileName))};
    const std::string extension = lowerExtension(fileName);
    for (const NamedType& named : kWindowsRunnables) {
        if (extension == named.extension) {
            types.emplace_back(named.type);
        }
    }
    // The name decides first; the content is read only when it does not.
    if (const auto byName = std::find_if(types.begin(), types.end(), runs); byName != types.end()) {
        return *byName;
    }
    const std::string head = headOf(path);
    const std::string byContent = head.empty() ? std::string() : guessedType(nullptr, head);
    return runs(byContent) ? byContent : std::string();
}

} // namespace

const std::vector<std::string>& DocumentOpener::executableTypes()
{
    static const std::vector<std::string> types{
        // Programs and libraries; with their sub-classes, the scripts the
        // database knows to run (shell, Python, Perl, Ruby, Lua, awk,
        // JavaScript) and AppImages.
        "application/x-executable", "application/x-pie-executable", "application/x-sharedlib",
        "application/vnd.appimage", "application/x-iso9660-appimage",
        // Scripts and programs of other interpreters.
        "application/x-shellscript", "text/x-python", "application/x-python-bytecode", "application/x-perl",
        "application/x-ruby", "text/x-lua", "application/x-awk", "application/x-php", "text/tcl",
        "application/javascript",
        // Windows programs, installers, shortcuts and scripts.
        "application/x-ms-dos-executable", "application/vnd.microsoft.portable-executable", "application/x-msdownload",
        "application/x-dosexec", "application/x-ms-ne-executable", "application/x-msi", "application/x-ms-shortcut",
        "application/x-bat", "text/vbscript", "application/x-wsh", "application/hta", "application/x-powershell",
        "text/x-ms-regedit",
        // Java programs (with Android packages) and Web Start launchers.
        "application/x-java-archive", "application/x-java", "application/x-java-jnlp-file",
        // Desktop entries, which name a command.
        "application/x-desktop",
        // Software packages, which install what they hold.
        "application/vnd.debian.binary-package", "application/x-rpm", "application/vnd.flatpak",
        "application/vnd.flatpak.ref", "application/vnd.flatpak.repo", "application/vnd.snap"};
    return types;
}

bool DocumentOpener::isExecutableType(const std::string& path)
{
    return !runnableTypeOf(path).empty();
}

bool DocumentOpener::open(const EditableDocumentPtr& document)
{
    return launch(document, {"xdg-open"}) != nullptr;
}

bool DocumentOpener::openWith(const EditableDocumentPtr& document, const std::string& desktopEntry)
{
    return launch(document, {"gio", "launch", desktopEntry}) != nullptr;
}

bool DocumentOpener::refused(const EditableDocumentPtr& document)
{
    if (!document) {
        ZYR_ERROR(kDocumentOpenerChannel, "No document to open");
        return true;
    }
    const std::string path = document->getFilePath();
    if (const std::string type = runnableTypeOf(path); !type.empty()) {
        ZYR_ERROR(kDocumentOpenerChannel, "Refusing to hand {0} to another program: its type is executable ({1})", path,
                  type);
        return true;
    }
    return false;
}

long DocumentOpener::launchDefaultApplication(const EditableDocumentPtr& document, std::function<void()> notOpened)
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
        // Checked above: the copy is not judged (and read) a second time.
        const Halvik::PromisePtr<int> ended = spawn(path, {"xdg-open"});
        if (!ended) {
            return -1;
        }
        if (notOpened) {
            // xdg-open ends non-zero when no method it knows opened the copy
            // (a handler it ran that failed counts as none).
            ended->thenOnMain([notOpened = std::move(notOpened), path](const int status) {
                if (status != 0) {
                    ZYR_ERROR(kDocumentOpenerChannel, "xdg-open found nothing to open {0} with (exit status {1})",
                              path, status);
                    notOpened();
                }
            });
        }
        return 0;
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

Halvik::PromisePtr<int> DocumentOpener::launch(const EditableDocumentPtr& document, std::vector<std::string> arguments)
{
    if (refused(document)) {
        return nullptr;
    }
    return spawn(document->getFilePath(), std::move(arguments));
}

Halvik::PromisePtr<int> DocumentOpener::spawn(const std::string& path, std::vector<std::string> arguments)
{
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
        return nullptr;
    }
    return started;
}
