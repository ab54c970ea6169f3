/*
 * Checks how byte counts become text, singly and in pairs, and pins the archive file extension.
 */
#include "Ostrum/Format.h"
#include "Ostrum/Serialization.h"

#include <gtest/gtest.h>

namespace {

TEST(FormatTest, SizeTexts)
{
    // The unit is chosen before rounding: 1048575 is below 1048576, so it stays in KB, and
    // 1023.999 prints as 1024.0 KB.
    const std::pair<std::int64_t, std::string> cases[] = {
        {0, "0 Bytes"},
        {512, "512 Bytes"},
        {1023, "1023 Bytes"},
        {1024, "1.0 KB"},
        {1536, "1.5 KB"},
        {1048575, "1024.0 KB"},
        {1048576, "1.0 MB"},
        {1073741823, "1024.0 MB"},
        {1073741824, "1.0 GB"},
        {5368709120, "5.0 GB"},
        {-1, "an unknown size"},
    };
    for (const auto& [bytes, text] : cases) {
        EXPECT_EQ(Format::getFormattedSize(bytes), text) << bytes;
    }
}

TEST(FormatTest, PairsShareTheLargerCountsUnit)
{
    using Pair = std::pair<std::string, std::string>;
    // 2048 selects KB for both, so 512 / 1024 prints as 0.5 KB. A count far below the shared unit
    // rounds to 0.0.
    EXPECT_EQ(Format::getFormattedSizePair(512, 2048), Pair("0.5 KB", "2.0 KB"));
    EXPECT_EQ(Format::getFormattedSizePair(3 * 1048576LL, 100), Pair("3.0 MB", "0.0 MB"));
    EXPECT_EQ(Format::getFormattedSizePair(10, 1000), Pair("10 Bytes", "1000 Bytes"));
}

TEST(FormatTest, ArchiveExtension)
{
    EXPECT_EQ(Serialization::ARCHIVE_EXTENSION, ".txt");
}

} // namespace
