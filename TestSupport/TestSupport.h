#pragma once
// Helpers shared by every test executable: temporary folders, a fixed time
// zone and locale, and waiting on conditions with a time-out.

#include <boost/filesystem/path.hpp>

#include <chrono>
#include <functional>
#include <string>

namespace VelmorTest {

// A fresh private folder (mode 0700) removed with everything in it when the
// object goes away.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const boost::filesystem::path& path() const { return path_; }
    std::string str() const { return path_.string(); }
    boost::filesystem::path operator/(const std::string& name) const { return path_ / name; }

private:
    boost::filesystem::path path_;
};

// Sets TZ (and calls tzset) for the lifetime of the object, then restores it.
class ScopedTimeZone {
public:
    explicit ScopedTimeZone(const std::string& tz);
    ~ScopedTimeZone();
    ScopedTimeZone(const ScopedTimeZone&) = delete;
    ScopedTimeZone& operator=(const ScopedTimeZone&) = delete;

private:
    bool had_;
    std::string old_;
};

// Points the program's data folder ($XDG_DATA_HOME) at a fresh scratch
// folder for the lifetime of the object, then restores the previous value:
// what one test's session leaves there (key file, stores, queues) cannot
// reach the next test of the same process.
class ScopedDataHome {
public:
    ScopedDataHome();
    ~ScopedDataHome();
    ScopedDataHome(const ScopedDataHome&) = delete;
    ScopedDataHome& operator=(const ScopedDataHome&) = delete;

    boost::filesystem::path path() const { return folder_ / "data"; }

private:
    TempDir folder_;
    bool had_;
    std::string old_;
};

// Polls the condition until it holds or the time-out passes; returns whether
// it held. For conditions that other threads make true; it never runs the
// main loop (see MainLoopHelpers.h for that).
bool waitUntil(const std::function<bool()>& condition,
               std::chrono::milliseconds timeout = std::chrono::seconds(10));

// Writes a whole file (binary) and reads one back; test fixtures only.
void writeFile(const boost::filesystem::path& p, const std::string& bytes);
std::string readFile(const boost::filesystem::path& p);

// The source tree, for tests that read checked-in text resources.
std::string sourceDir();
// Makes the program's checked-in resources (strings tables, notebook
// template) the resource folder of this process, and English its language.
void useShippedResources();
// A helper program built in this test program's own folder, by its file
// name, so no test compile names a folder of the tree.
std::string programBeside(const std::string& fileName);

} // namespace VelmorTest
