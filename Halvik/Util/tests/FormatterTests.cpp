#include "Halvik/Util/Formatter.h"
#include "Halvik/Util/tests/ScopedLocale.h"

#include <gtest/gtest.h>

#include <clocale>
#include <memory>

using namespace Halvik;
using VelmorTest::ScopedLocale;

namespace {
struct Node {
    std::string description() const { return "Node(7)"; }
};
} // namespace

TEST(Formatter, ObjectAndIntegerConversions)
{
    EXPECT_EQ(Formatter::formatString("%@ has %d items", std::string("Inbox"), 3), "Inbox has 3 items");
    EXPECT_EQ(Formatter::formatString("%@ / %@ / %@", "text", Node(), std::make_shared<Node>()),
              "text / Node(7) / Node(7)");
    EXPECT_EQ(Formatter::formatString("%@ %@ %@ %@", 42, 2.5, true, uint64_t(18446744073709551615u)),
              "42 2.5 true 18446744073709551615");
    EXPECT_EQ(Formatter::formatString("100%%"), "100%");
    EXPECT_EQ(Formatter::formatString("no conversions"), "no conversions");
}

TEST(Formatter, CConversionsTable)
{
    const struct {
        std::string format;
        std::vector<FormatArgument> args;
        std::string out;
    } cases[] = {
        {"%d", Formatter::toCVarArgs(-42), "-42"},
        {"%ld|%lld|%i", Formatter::toCVarArgs(1L, 2LL, 3), "1|2|3"},
        {"%5d|%-5d|%05d|%+d", Formatter::toCVarArgs(42, 42, 42, 42), "   42|42   |00042|+42"},
        {"%u", Formatter::toCVarArgs(7u), "7"},
        {"%x %X %#x %o", Formatter::toCVarArgs(255, 255, 255, 8), "ff FF 0xff 10"},
        {"%d", Formatter::toCVarArgs(uint64_t(18446744073709551615u)), "18446744073709551615"},
        {"%.1f", Formatter::toCVarArgs(1.25), "1.2"},
        {"%.2f|%8.3f|%e|%g", Formatter::toCVarArgs(3.14159, 2.5, 12345.0, 0.0001), "3.14|   2.500|1.234500e+04|0.0001"},
        {"%s|%10s|%-4s|%.2s", Formatter::toCVarArgs("abc", "right", "l", "truncate"), "abc|     right|l   |tr"},
        {"%c%c", Formatter::toCVarArgs(65, 0x20AC), "A\xE2\x82\xAC"},
        {"%*d|%-*d|%.*f", Formatter::toCVarArgs(4, 7, 3, 8, 2, 1.005), "   7|8  |1.00"},
        {"%5@|", Formatter::toCVarArgs("\xC3\xA9"), "    \xC3\xA9|"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Formatter::formatStringWithArgumentsArray(c.format, c.args), c.out) << c.format;
    }
}

TEST(Formatter, MismatchedOrMissingArgumentsRenderAPlaceholder)
{
    const std::string p = Formatter::invalidArgument;
    EXPECT_EQ(Formatter::formatString("%d apples", "seven"), p + " apples");
    EXPECT_EQ(Formatter::formatString("%s", 12), p);
    EXPECT_EQ(Formatter::formatString("%f", 12), p);
    EXPECT_EQ(Formatter::formatString("%d", 1.5), p);
    EXPECT_EQ(Formatter::formatString("%@ and %@", "one"), "one and " + p);
    EXPECT_EQ(Formatter::formatString("%c", -1), p);
    // Unsupported conversions consume their argument but never run.
    EXPECT_EQ(Formatter::formatString("%n|%p|%@", 1, 2, "x"), p + "|" + p + "|x");
    EXPECT_EQ(Formatter::formatString("%s%s%s%s%s%s"), p + p + p + p + p + p);
    EXPECT_EQ(Formatter::formatString("%1$@", "x"), p + "@");
    EXPECT_EQ(Formatter::formatString("trailing %"), "trailing " + p);
    EXPECT_EQ(Formatter::formatString("%*d", "wide", 3), p);
    // Extra arguments are ignored.
    EXPECT_EQ(Formatter::formatString("%d", 1, 2), "1");
}

TEST(Formatter, NumbersIgnoreTheProcessLocale)
{
    // A decimal comma in the C library's locale must not reach the texts.
    if (!std::setlocale(LC_NUMERIC, "de_DE.UTF-8")) {
        GTEST_SKIP() << "de_DE.UTF-8 is not installed (scripts/install-deps.sh generates it)";
    }
    struct Restore {
        ~Restore() { std::setlocale(LC_NUMERIC, "C.UTF-8"); }
    } restore;
    EXPECT_EQ(Formatter::formatString("%.1f|%@", 1.5, 2.5), "1.5|2.5");
    EXPECT_EQ(Formatter::formatFileSize(1536), "1.5 KB");
}

TEST(Formatter, FileSizes)
{
    const struct {
        int64_t bytes;
        std::string out;
    } cases[] = {
        {-1, "an unknown size"},     {0, "0 Bytes"},         {1023, "1023 Bytes"}, {1024, "1.0 KB"},
        {1536, "1.5 KB"},            {1048575, "1024.0 KB"}, {1048576, "1.0 MB"},  {1073741823, "1024.0 MB"},
        {1073741824, "1.0 GB"},      {5 * Gigabyte, "5.0 GB"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Formatter::formatFileSize(c.bytes), c.out) << c.bytes;
    }
    EXPECT_EQ(Kilobyte, 1024);
    EXPECT_EQ(Megabyte, 1048576);
    EXPECT_EQ(Gigabyte, 1073741824);
}

TEST(Formatter, CurrencyUnderEnUs)
{
    ScopedLocale locale("en_US.UTF-8");
    const Decimal amount = *Decimal::fromString("12.5");
    EXPECT_EQ(Formatter::formatAsCurrencyWithSymbol(amount, "AUD"), "$12.50");
    EXPECT_EQ(Formatter::formatAsCurrencyWithSymbol(amount, "USD"), "$12.50");
    EXPECT_EQ(Formatter::formatAsCurrency(true, *Decimal::fromString("1234.5"), "JPY", true), "\xC2\xA5" "1,234");
    EXPECT_EQ(Formatter::formatAsCurrencyWithSymbol(*Decimal::fromString("1234"), "JPY"), "\xC2\xA5" "1,234");
    EXPECT_EQ(Formatter::formatAsCurrencyWithSymbol(amount, "EUR"), "\xE2\x82\xAC" "12.50");
    EXPECT_EQ(Formatter::formatAsCurrencyWithNoSymbol(amount, "AUD"), "12.50");
    EXPECT_EQ(Formatter::formatAsCurrencyWithNoSymbol(*Decimal::fromString("-3"), "USD"), "-3.00");
    EXPECT_EQ(Formatter::formatAsMajorCurrencyWithSymbolAndDefaultCurrency(amount), "$12");
    EXPECT_EQ(Formatter::formatAsMajorCurrencyWithNoSymbol(*Decimal::fromString("13.5")), "14");
    EXPECT_EQ(Formatter::formatAsMajorCurrency(true, *Decimal::fromString("1234567.49"), "USD"), "$1,234,567");
    EXPECT_EQ(amount.formatAsCurrency(true, "AUD"), "$12.50");
    EXPECT_EQ(amount.formatAsMajorCurrency(false), "12");
}

TEST(Formatter, CurrencyFollowsTheUserLocale)
{
    ScopedLocale locale("de_DE.UTF-8");
    EXPECT_EQ(Formatter::formatAsCurrencyWithSymbol(*Decimal::fromString("1234.5"), "EUR"),
              "1.234,50\xC2\xA0\xE2\x82\xAC");
    EXPECT_EQ(Formatter::formatAsCurrencyWithSymbol(*Decimal::fromString("1.5"), "AUD"), "1,50\xC2\xA0" "AU$");
}
