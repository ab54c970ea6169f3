#include "Halvik/Util/UserLocale.h"

#include <cstdlib>
#include <string>

namespace Halvik::UserLocale {

namespace {
const char* nonEmptyEnv(const char* name)
{
    const char* v = std::getenv(name);
    return v && *v ? v : nullptr;
}

// "de_DE.UTF-8@euro" -> "de_DE@euro"; "C.UTF-8" -> "en_US_POSIX".
std::string icuIdFromPosix(std::string posix)
{
    const auto at = posix.find('@');
    std::string modifier = at == std::string::npos ? std::string() : posix.substr(at);
    std::string base = posix.substr(0, at);
    if (const auto dot = base.find('.'); dot != std::string::npos) {
        base.erase(dot);
    }
    if (base.empty() || base == "C" || base == "POSIX") {
        return "en_US_POSIX";
    }
    return base + modifier;
}
} // namespace

icu::Locale forCategory(const char* category)
{
    const char* posix = nonEmptyEnv("LC_ALL");
    if (!posix) {
        posix = nonEmptyEnv(category);
    }
    if (!posix) {
        posix = nonEmptyEnv("LANG");
    }
    icu::Locale locale = icu::Locale::createCanonical(icuIdFromPosix(posix ? posix : "C").c_str());
    return locale.isBogus() ? icu::Locale("en_US_POSIX") : locale;
}

std::unique_ptr<icu::TimeZone> deviceTimeZone()
{
    // ICU reads TZ at every detection when it holds a zone id; only the
    // system's /etc/localtime answer is cached.
    return std::unique_ptr<icu::TimeZone>(icu::TimeZone::detectHostTimeZone());
}

} // namespace Halvik::UserLocale
