#pragma once
// Sets LC_ALL in the environment for the lifetime of the object (the
// utility library reads the user's locale from there at every call).

#include <cstdlib>
#include <string>

namespace VelmorTest {

class ScopedLocale {
public:
    explicit ScopedLocale(const std::string& posixName)
    {
        if (const char* old = std::getenv("LC_ALL")) {
            had_ = true;
            old_ = old;
        }
        ::setenv("LC_ALL", posixName.c_str(), 1);
    }
    ~ScopedLocale()
    {
        if (had_) {
            ::setenv("LC_ALL", old_.c_str(), 1);
        } else {
            ::unsetenv("LC_ALL");
        }
    }
    ScopedLocale(const ScopedLocale&) = delete;
    ScopedLocale& operator=(const ScopedLocale&) = delete;

private:
    bool had_ = false;
    std::string old_;
};

} // namespace VelmorTest
