#pragma once
// Internal to the utility library: the user's locale and the device's time
// zone as ICU objects. Include only from .cpp files.
//
// Both are looked up afresh at every call, so a change of the environment
// (LC_ALL, LC_<category>, LANG, TZ) shows at the next call. ICU's own
// defaults are cached for the process and are not used.

#include <unicode/locid.h>
#include <unicode/timezone.h>

#include <memory>

namespace Halvik::UserLocale {

// The locale of one POSIX category ("LC_TIME", "LC_MONETARY", ...): LC_ALL,
// then the category, then LANG; "C", "POSIX" and an unset environment give
// ICU's "en_US_POSIX".
icu::Locale forCategory(const char* category);

// The device's time zone: TZ when it names a zone, otherwise the system's.
std::unique_ptr<icu::TimeZone> deviceTimeZone();

} // namespace Halvik::UserLocale
