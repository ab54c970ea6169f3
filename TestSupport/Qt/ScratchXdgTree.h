#pragma once
// A private desktop for one test: the system's MIME database but none of
// its applications, defaults or icon themes. XDG_DATA_DIRS and
// XDG_CONFIG_HOME/XDG_CONFIG_DIRS point into a temporary folder, whose bin/
// comes first on PATH, and the desktop variables that make xdg-open pick a
// desktop's own opener are unset; every value is restored at the end.
// XDG_DATA_HOME is left alone: it is the program's data folder, which the
// test's fixture may own.
//
// Threads: the main thread; GIO and Qt read the environment, so make it
// before anything looks up applications or icons.

#include <boost/filesystem/path.hpp>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace VelmorTest {

class ScratchXdgTree {
public:
    ScratchXdgTree();
    ~ScratchXdgTree();
    ScratchXdgTree(const ScratchXdgTree&) = delete;
    ScratchXdgTree& operator=(const ScratchXdgTree&) = delete;

    const boost::filesystem::path& root() const;

    // bin/<name>, an executable sh script of that body; its path.
    boost::filesystem::path addPathShim(const std::string& name, const std::string& body);
    // A desktop entry <entry>.desktop that runs the program with the file
    // (one argument) and is the default application of the MIME type.
    void setDefaultApplication(const std::string& mimeType, const std::string& entry,
                               const boost::filesystem::path& program);
    // An icon of the tree's theme, made the application's icon theme: a
    // 48-pixel square of the colour (0xRRGGBB). Needs the Qt application.
    void addThemeIcon(const std::string& name, std::uint32_t rgb);

private:
    struct State;
    std::unique_ptr<State> state_;
};

} // namespace VelmorTest
