#include <gtest/gtest.h>

#include <openssl/crypto.h>
#include <openssl/rand.h>

#include <cstdlib>
#include <thread>
#include <unistd.h>

namespace {

void cleanedUp()
{
    _exit(3);
}

// A detached worker may still be using OpenSSL while the process exits, so
// exit() must not tear OpenSSL down under it.
TEST(OpenSSLLifetimeTest, ExitLeavesOpenSSLToTheThreadsStillRunning)
{
    // A fresh process: a forked copy would hold the per-thread state of
    // earlier tests' threads, which the fork leaves behind.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            unsigned char bytes[16];
            std::thread([&] { RAND_bytes(bytes, sizeof bytes); }).join();
            OPENSSL_atexit(cleanedUp);
            std::exit(0);
        },
        ::testing::ExitedWithCode(0), "");
}

} // namespace
