/*
 * Reads one settings object under several locales in turn, so a value kept from an earlier locale
 * would fail the test.
 */
#include "Halvik/Platform/LocalizationSettings.h"
#include "Halvik/Util/tests/ScopedLocale.h"

#include <gtest/gtest.h>

using namespace Halvik;

TEST(LocalizationSettings, EveryReadFollowsTheCurrentLocale)
{
    LocalizationSettings settings;
    {
        // The inner block ends this locale before the next one is set.
        VelmorTest::ScopedLocale locale("en_US.UTF-8");
        EXPECT_EQ(settings.decimalSeparator(), ".");
        EXPECT_EQ(settings.groupingSeparator(), ",");
        EXPECT_EQ(settings.maximumFractionDigits(), 2);
        EXPECT_EQ(settings.currencySymbol(), "$");
    }
    VelmorTest::ScopedLocale locale("de_DE.UTF-8");
    EXPECT_EQ(settings.decimalSeparator(), ",");
    EXPECT_EQ(settings.groupingSeparator(), ".");
    EXPECT_EQ(settings.currencySymbol(), "\xE2\x82\xAC");
    VelmorTest::ScopedLocale japan("ja_JP.UTF-8");
    // The yen has no minor unit, so amounts carry no fraction digits.
    EXPECT_EQ(settings.maximumFractionDigits(), 0);
}
