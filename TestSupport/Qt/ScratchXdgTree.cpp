/*
 * Builds a throwaway folder tree, points the process environment at it and undoes both at the end.
 * The constructor records the old value of each variable it changes in the State object, which the
 * other methods share. Those methods write scripts, desktop entries and icons to the places where
 * lookups through the changed variables find them. The destructor puts back the icon theme, then
 * the variables; the State goes last and takes the folder with it.
 */
#include "TestSupport/Qt/ScratchXdgTree.h"

#include "TestSupport/TestSupport.h"

#include <QtGui/QColor>
#include <QtGui/QIcon>
#include <QtGui/QImage>

#include <boost/filesystem/operations.hpp>

#include <cstdlib>
#include <sstream>

namespace fs = boost::filesystem;

namespace VelmorTest {

namespace {

const char* const kThemeName = "velmor-scratch";
const char* const kIconFolder = "48x48/apps";

std::optional<std::string> environmentValue(const char* name)
{
    const char* value = std::getenv(name);
    return value ? std::optional<std::string>(value) : std::nullopt;
}

void setEnvironment(const char* name, const std::optional<std::string>& value)
{
    if (value) {
        ::setenv(name, value->c_str(), 1);
    } else {
        ::unsetenv(name);
    }
}

} // namespace

struct ScratchXdgTree::State {
    TempDir folder;
    // Old values in the order they were replaced; nullopt marks a variable that was not set. The
    // names are kept as bare pointers, so replace() needs strings that outlive this object, such
    // as literals.
    std::vector<std::pair<const char*, std::optional<std::string>>> saved;
    std::vector<std::string> defaults;
    bool themeSet = false;
    QStringList oldSearchPaths;
    QString oldTheme;

    void replace(const char* name, const std::optional<std::string>& value)
    {
        saved.emplace_back(name, environmentValue(name));
        setEnvironment(name, value);
    }
};

ScratchXdgTree::ScratchXdgTree() : state_(std::make_unique<State>())
{
    const fs::path root = state_->folder.path();
    for (const char* folder : {"bin", "share/applications", "share/icons", "config", "config-dirs"}) {
        fs::create_directories(root / folder);
    }
    // The system's MIME database, so types are known as on the desktop.
    const std::optional<std::string> dataDirs = environmentValue("XDG_DATA_DIRS");
    // Read before XDG_DATA_DIRS is replaced below, since afterwards it names only the tree. An
    // empty value counts as unset.
    std::istringstream systemDirs(dataDirs && !dataDirs->empty() ? *dataDirs : "/usr/local/share:/usr/share");
    for (std::string dir; std::getline(systemDirs, dir, ':');) {
        // Only the first folder holding a built cache is linked. When none has one, share/mime
        // does not exist in the tree.
        if (fs::exists(fs::path(dir) / "mime" / "mime.cache")) {
            fs::create_directory_symlink(fs::path(dir) / "mime", root / "share" / "mime");
            break;
        }
    }
    const std::optional<std::string> path = environmentValue("PATH");
    // The old PATH stays behind the tree's bin, so a shim hides a system program of the same name
    // while the others are still found: "/usr/bin:/bin" becomes "<root>/bin:/usr/bin:/bin".
    state_->replace("PATH", (root / "bin").string() + ":" + (path ? *path : "/usr/bin:/bin"));
    state_->replace("XDG_DATA_DIRS", (root / "share").string());
    state_->replace("XDG_CONFIG_HOME", (root / "config").string());
    state_->replace("XDG_CONFIG_DIRS", (root / "config-dirs").string());
    for (const char* name : {"XDG_CURRENT_DESKTOP", "DESKTOP_SESSION", "BROWSER", "KDE_FULL_SESSION",
                             "GNOME_DESKTOP_SESSION_ID"}) {
        state_->replace(name, std::nullopt);
    }
}

ScratchXdgTree::~ScratchXdgTree()
{
    if (state_->themeSet) {
        QIcon::setThemeName(state_->oldTheme);
        QIcon::setThemeSearchPaths(state_->oldSearchPaths);
    }
    // Newest first, so a name replaced twice would end with its oldest value.
    for (auto it = state_->saved.rbegin(); it != state_->saved.rend(); ++it) {
        setEnvironment(it->first, it->second);
    }
}

const fs::path& ScratchXdgTree::root() const
{
    return state_->folder.path();
}

fs::path ScratchXdgTree::addPathShim(const std::string& name, const std::string& body)
{
    const fs::path shim = root() / "bin" / name;
    writeFile(shim, "#!/bin/sh\n" + body + "\n");
    fs::permissions(shim, fs::owner_all);
    return shim;
}

void ScratchXdgTree::setDefaultApplication(const std::string& mimeType, const std::string& entry,
                                           const fs::path& program)
{
    writeFile(root() / "share" / "applications" / (entry + ".desktop"),
              "[Desktop Entry]\nType=Application\nName=" + entry + "\nExec=" + program.string() + " %f\nMimeType="
                  + mimeType + ";\n");
    // The list file is rewritten whole on each call, so the earlier lines are kept here. After
    // text/plain with "edit" and image/png with "view" it holds both "text/plain=edit.desktop" and
    // "image/png=view.desktop".
    state_->defaults.push_back(mimeType + "=" + entry + ".desktop");
    std::string list = "[Default Applications]\n";
    for (const std::string& line : state_->defaults) {
        list += line + "\n";
    }
    writeFile(root() / "config" / "mimeapps.list", list);
}

void ScratchXdgTree::addThemeIcon(const std::string& name, std::uint32_t rgb)
{
    const fs::path theme = root() / "share" / "icons" / kThemeName;
    fs::create_directories(theme / kIconFolder);
    QImage square(48, 48, QImage::Format_ARGB32);
    // The top byte of the value is ignored and the square is opaque: 0x3366CC gives red 51, green
    // 102, blue 204.
    square.fill(QColor::fromRgb(rgb));
    square.save(QString::fromStdString((theme / kIconFolder / (name + ".png")).string()));
    // First icon only: a second pass would save the scratch theme as the old one, and the
    // destructor would then restore that.
    if (!state_->themeSet) {
        writeFile(theme / "index.theme", std::string("[Icon Theme]\nName=") + kThemeName + "\nDirectories="
                                             + kIconFolder + "\n\n[" + kIconFolder + "]\nSize=48\nType=Fixed\n");
        state_->oldSearchPaths = QIcon::themeSearchPaths();
        state_->oldTheme = QIcon::themeName();
        state_->themeSet = true;
        QIcon::setThemeSearchPaths({QString::fromStdString((root() / "share" / "icons").string())});
    }
    // Set again after each icon: Qt caches what a theme holds.
    QIcon::setThemeName(QString());
    QIcon::setThemeName(QString::fromLatin1(kThemeName));
}

} // namespace VelmorTest
