#include "Halvik/Util/Decimal.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

using namespace Halvik;

namespace {
Decimal d(const char* text)
{
    auto v = Decimal::fromString(text);
    if (!v) {
        throw std::invalid_argument(text);
    }
    return *v;
}
} // namespace

TEST(Decimal, TextsRoundTrip)
{
    const struct {
        std::string in, out;
    } cases[] = {
        {"0", "0"},         {"-0", "0"},         {"1.50", "1.5"},       {"+7", "7"},
        {"-0.005", "-0.005"}, {"1e3", "1000"},   {"12.5e-3", "0.0125"}, {"123456789012345678901234567890.12345678", "123456789012345678901234567890.12345678"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(d(c.in.c_str()).description(), c.out) << c.in;
    }
    for (const char* bad : {"", "-", ".", "1.2.3", "1e", "abc", " 1", "1 ", "0x10"}) {
        EXPECT_FALSE(Decimal::fromString(bad)) << bad;
    }
    EXPECT_EQ(Decimal(-42).description(), "-42");
    EXPECT_EQ(Decimal::fromDouble(1.23456).description(), "1.23456");
    EXPECT_EQ(Decimal::fromDouble(0.1).description(), "0.1");
    EXPECT_TRUE(Decimal::fromDouble(std::numeric_limits<double>::infinity()).isNaN());
    EXPECT_DOUBLE_EQ(d("2.75").doubleValue(), 2.75);
}

TEST(Decimal, CurrencyAmountsFromJson)
{
    EXPECT_EQ(Decimal::currencyAmountFromJson(nlohmann::json(1.23456)), d("1.235"));
    EXPECT_EQ(Decimal::currencyAmountFromJson(nlohmann::json(-1.2345)), d("-1.235"));
    EXPECT_EQ(Decimal::currencyAmountFromJson(nlohmann::json(0.0005)), d("0.001"));
    EXPECT_EQ(Decimal::currencyAmountFromJson(nlohmann::json(12)), Decimal(12));
    EXPECT_EQ(Decimal::currencyAmountFromJson(nlohmann::json(uint64_t(18446744073709551615u))),
              d("18446744073709551615"));
    EXPECT_EQ(Decimal::currencyAmountFromJson(std::optional<Decimal>(d("1.23456"))), d("1.23456"));
    EXPECT_FALSE(Decimal::currencyAmountFromJson(nlohmann::json("1.5")));
    EXPECT_FALSE(Decimal::currencyAmountFromJson(nlohmann::json(true)));
    EXPECT_FALSE(Decimal::currencyAmountFromJson(nlohmann::json()));
    EXPECT_FALSE(Decimal::currencyAmountFromJson(static_cast<const nlohmann::json*>(nullptr)));
    EXPECT_FALSE(Decimal::currencyAmountFromJson(std::optional<Decimal>()));
    EXPECT_EQ(d("1.235").toJson().dump(), "1.235");
}

TEST(Decimal, RoundingRules)
{
    const struct {
        const char* in;
        int16_t places;
        const char* bankers;
    } cases[] = {
        {"2.5", 0, "2"},    {"3.5", 0, "4"},     {"-2.5", 0, "-2"},   {"2.51", 0, "3"},  {"1.005", 2, "1"},
        {"1.015", 2, "1.02"}, {"1250", -2, "1200"}, {"1350", -2, "1400"}, {"7", 2, "7"}, {"9.99", 1, "10"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(d(c.in).roundedToNDecimals(c.places), d(c.bankers)) << c.in << " to " << c.places;
    }
    // Halves away from zero, to three places.
    EXPECT_EQ(d("1.2345").rounding(currencyRoundingBehaviour), d("1.235"));
    EXPECT_EQ(d("-1.2345").rounding(currencyRoundingBehaviour), d("-1.235"));
    EXPECT_EQ(d("1.2344999").rounding(currencyRoundingBehaviour), d("1.234"));
    // Rounding never throws: a result beyond the range is NaN.
    EXPECT_TRUE(d("99999999999999999999999999999999999999e127").roundedToNDecimals(-128).isNaN());
    EXPECT_TRUE(d("5e120").roundedToNDecimals(-200).isZero());
}

TEST(Decimal, ArithmeticIsExactInDecimal)
{
    EXPECT_EQ(d("0.1") + d("0.2"), d("0.3"));
    EXPECT_EQ(d("1.10") - d("2.2"), d("-1.1"));
    EXPECT_EQ(d("1.5") * d("-4"), Decimal(-6));
    EXPECT_EQ(Decimal(1) / Decimal(4), d("0.25"));
    EXPECT_EQ((Decimal(1) / Decimal(3)).description(), "0.33333333333333333333333333333333333333");
    EXPECT_EQ((Decimal(2) / Decimal(3)).description(), "0.66666666666666666666666666666666666667");
    EXPECT_EQ(d("5").negate(), Decimal(-5));
    EXPECT_EQ(Decimal().negate(), Decimal());
    Decimal total = 10;
    total += d("0.5");
    total *= 2;
    total -= 1;
    total /= 4;
    EXPECT_EQ(total, d("5"));
    EXPECT_LT(d("-1"), d("0.5"));
    EXPECT_GT(d("1.01"), d("1.001"));
    EXPECT_FALSE(Decimal::notANumber() == Decimal::notANumber());
}

TEST(Decimal, ArithmeticErrors)
{
    EXPECT_THROW(Decimal(1) / Decimal(), DecimalError);
    EXPECT_THROW(d("9e127") * d("9e127"), DecimalError);
    EXPECT_THROW(d("1e-100") * d("1e-100"), DecimalError);
    // 38 significant digits: more are rounded, not an error.
    EXPECT_EQ((d("99999999999999999999999999999999999999") + d("0.5")).description(),
              "100000000000000000000000000000000000000");
}
