#include "Keldar/Security/Sha1Hash.h"

#include <gtest/gtest.h>

namespace {

std::string sha1(const std::string& bytes)
{
    const auto hash = Sha1Hash::make();
    hash->update(bytes.data(), bytes.size());
    return hash->finalHexString();
}

TEST(Sha1HashTest, PublishedDigests)
{
    const std::pair<std::string, std::string> cases[] = {
        {"", "da39a3ee5e6b4b0d3255bfef95601890afd80709"},
        {"abc", "a9993e364706816aba3e25717850c26c9cd0d89d"},
        {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq", "84983e441c3bd26ebaae4aa1f95129e5e54670f1"},
        {std::string(1000000, 'a'), "34aa973cd4c4daa4f61eeb2bdbad27316534016f"},
    };
    for (const auto& [input, digest] : cases) {
        EXPECT_EQ(sha1(input), digest);
    }
}

TEST(Sha1HashTest, CopiesFeedOneComputation)
{
    const auto hash = Sha1Hash::make();
    Sha1Hash copy = *hash;
    hash->update("a", 1);
    copy.update("bc", 2);
    EXPECT_EQ(hash->finalHexString(), "a9993e364706816aba3e25717850c26c9cd0d89d");
}

} // namespace
