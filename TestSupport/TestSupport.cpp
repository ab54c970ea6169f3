/*
 * Scoped changes to the process (a temporary folder, a time zone, a data folder) and small file,
 * path and waiting helpers. The scoped classes change the state in the constructor and undo it in
 * the destructor, so nested objects must end in reverse order. The environment belongs to the
 * whole process, not to one thread.
 */
#include "TestSupport/TestSupport.h"

#include <boost/filesystem/operations.hpp>

#include <cstdlib>
#include <ctime>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <thread>

namespace VelmorTest {

TempDir::TempDir()
{
    const char* base = std::getenv("TMPDIR");
    // mkdtemp writes the chosen name over the X characters, hence the modifiable string that then
    // becomes the path.
    std::string templ = std::string(base && *base ? base : "/tmp") + "/velmortest-XXXXXX";
    if (!::mkdtemp(templ.data())) {
        throw std::runtime_error("mkdtemp failed");
    }
    path_ = templ;
}

TempDir::~TempDir()
{
    // The error code overload keeps a failed removal from throwing out of the destructor.
    boost::system::error_code ec;
    boost::filesystem::remove_all(path_, ec);
}

ScopedTimeZone::ScopedTimeZone(const std::string& tz)
{
    const char* old = std::getenv("TZ");
    // Kept apart from the text, so that an unset TZ and an empty one are each restored as they
    // were.
    had_ = old != nullptr;
    if (old) {
        old_ = old;
    }
    ::setenv("TZ", tz.c_str(), 1);
    ::tzset();
}

ScopedTimeZone::~ScopedTimeZone()
{
    if (had_) {
        ::setenv("TZ", old_.c_str(), 1);
    } else {
        ::unsetenv("TZ");
    }
    ::tzset();
}

// Only names the "data" folder inside the temporary one; it is not created here.
ScopedDataHome::ScopedDataHome()
{
    const char* old = std::getenv("XDG_DATA_HOME");
    had_ = old != nullptr;
    if (old) {
        old_ = old;
    }
    ::setenv("XDG_DATA_HOME", path().c_str(), 1);
}

ScopedDataHome::~ScopedDataHome()
{
    if (had_) {
        ::setenv("XDG_DATA_HOME", old_.c_str(), 1);
    } else {
        ::unsetenv("XDG_DATA_HOME");
    }
}

bool waitUntil(const std::function<bool()>& condition, std::chrono::milliseconds timeout)
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!condition()) {
        if (std::chrono::steady_clock::now() >= deadline) {
            // A last look, so a condition that came true during the final sleep still counts.
            return condition();
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

void writeFile(const boost::filesystem::path& p, const std::string& bytes)
{
    std::ofstream out(p.string(), std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out) {
        throw std::runtime_error("cannot write " + p.string());
    }
}

std::string readFile(const boost::filesystem::path& p)
{
    std::ifstream in(p.string(), std::ios::binary);
    if (!in) {
        throw std::runtime_error("cannot read " + p.string());
    }
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::string sourceDir()
{
    const char* dir = std::getenv("VELMOR_SOURCE_DIR");
    return dir ? dir : ".";
}

void useShippedResources()
{
    ::setenv("VELMOR_RESOURCE_DIR", (sourceDir() + "/OSX/VelmorDocsOSX/VelmorDocsOSX/Resources").c_str(), 1);
    ::setenv("LANGUAGE", "en", 1);
}

std::string programBeside(const std::string& fileName)
{
    // Resolved from the running executable, not the working folder: /build/t/suite gives
    // /build/t/<fileName>.
    return (boost::filesystem::read_symlink("/proc/self/exe").parent_path() / fileName).string();
}

} // namespace VelmorTest
