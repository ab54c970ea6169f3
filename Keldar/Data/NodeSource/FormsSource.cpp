/*
 * Creates the concrete forms source and builds time-stamped form titles. The draft and submitted
 * stamps both go through generateTitleStamp, which takes the time from a replaceable clock shared
 * by the whole process, or from the system when none is set. A mutex guards that clock, so it may
 * be exchanged while other threads make stamps.
 */
#include "Keldar/Data/NodeSource/FormsSource.h"

#include "Keldar/Data/NodeSource/FormsSourceImpl.h"

#include <boost/make_shared.hpp>

#include <array>
#include <clocale>
#include <ctime>
#include <locale.h>
#include <mutex>

namespace {

std::mutex& formsTitleStampClockMutex()
{
    static std::mutex mutex;
    return mutex;
}

FormsSource::Clock& formsTitleStampClock()
{
    static FormsSource::Clock clock;
    return clock;
}

// Made once and never freed: the stamps are English whatever locale the
// program set for the user interface.
locale_t formsTitleStampLocale()
{
    static const locale_t locale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    return locale;
}

} // namespace

const std::string FormsSource::NEW_STATE = "new";
const std::string FormsSource::DRAFT_STATE = "draft";
const std::string FormsSource::SUBMITTED_STATE = "submitted";
const std::string FormsSource::SEARCH_STATE = "search";
const std::string FormsSource::TASKS_ID = "tasks";

boost::shared_ptr<FormsSource> FormsSource::make(const boost::shared_ptr<DataStore>& dataStore)
{
    const boost::shared_ptr<FormsSourceImpl> source = boost::make_shared<FormsSourceImpl>(dataStore);
    // Subscribing waits until a shared pointer owns the source, because weak subscriptions need
    // such an owner and a constructor has none yet.
    source->subscribeToEvents();
    return source;
}

std::string FormsSource::generateTitleStamp(const std::string& prefix)
{
    std::time_t now = 0;
    {
        // The clock runs while this mutex is held, so it must not make a stamp or set a clock
        // itself: the mutex is not recursive.
        const std::lock_guard<std::mutex> lock(formsTitleStampClockMutex());
        now = formsTitleStampClock() ? formsTitleStampClock()() : std::time(nullptr);
    }
    // localtime_r need not read TZ again by itself.
    tzset();
    std::tm local{};
    std::array<char, 1024> buffer{};
    std::size_t length = 0;
    // If the local time or the locale cannot be had, length stays 0 and the result is the bare
    // prefix.
    if (localtime_r(&now, &local) && formsTitleStampLocale()) {
        length = strftime_l(buffer.data(), buffer.size(), " %b %d %R", &local, formsTitleStampLocale());
    }
    return prefix + std::string(buffer.data(), length);
}

std::string FormsSource::generateDraftTitleStamp()
{
    return generateTitleStamp("Draft");
}

std::string FormsSource::generateSubmittedTitleStamp()
{
    return generateTitleStamp("Submitted");
}

void FormsSource::setTitleStampClock(Clock clock)
{
    const std::lock_guard<std::mutex> lock(formsTitleStampClockMutex());
    formsTitleStampClock() = std::move(clock);
}
