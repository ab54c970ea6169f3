#include "Keldar/Data/LocalStorage.h"
#include "Keldar/Server/Protocol/MultipartFormatter.h"
#include "Keldar/Server/Protocol/tests/MultipartTestSupport.h"
#include "TestSupport/FileSizeLimit.h"
#include "Ostrum/ExceptionBase.h"
#include "Ostrum/base64.h"
#include "TestSupport/Core/CoreLogCapture.h"
#include "TestSupport/TestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = boost::filesystem;

class MultipartFormatterTest : public ::testing::Test {
protected:
    OutputStreamPtr openBody()
    {
        return LocalStorage().openWrite(bodyPath(), Zyr::Crypto::KeyType::Unencrypted, bodyPath(),
                                        LocalStorage::Truncate);
    }
    fs::path bodyPath() const { return folder / "body"; }
    std::string body() const { return VelmorTest::readFile(bodyPath()); }

    InputStreamPtr input(const std::string& bytes)
    {
        const fs::path path = folder / ("input" + std::to_string(inputs++));
        VelmorTest::writeFile(path, bytes);
        return LocalStorage().openRead(path, Zyr::Crypto::KeyType::Unencrypted);
    }

    // The Base64 run of a body holding one file part.
    static std::string encodedRun(const std::string& body)
    {
        const auto parts = VelmorTest::readMultipart(body);
        EXPECT_EQ(parts.size(), 1u);
        return parts.empty() ? std::string() : parts[0].content;
    }

    VelmorTest::TempDir folder;
    int inputs = 0;
};

TEST_F(MultipartFormatterTest, ATextPartAndTheClosingDelimiterAreExactlyTheseBytes)
{
    {
        MultipartFormatter formatter(openBody());
        formatter.addPart("note", "hello", "text/plain");
        formatter.appendLastBoundary();
    }
    EXPECT_EQ(body(), "--frontier\r\n"
                      "Content-Disposition: form-data; name=\"note\"\r\n"
                      "Content-Type: text/plain\r\n"
                      "\r\n"
                      "hello\r\n"
                      "--frontier--\r\n");
    EXPECT_EQ(MultipartFormatter::boundary(), "frontier");
}

TEST_F(MultipartFormatterTest, AFilePartCarriesTheInputInOneBase64Run)
{
    std::string large(8193, '\0');
    for (std::size_t i = 0; i < large.size(); ++i)
        large[i] = static_cast<char>(i * 7 + 3);
    struct Case {
        std::string input;
        std::string expected;
    };
    const std::vector<Case> cases{{"", ""},
                                  {"x", "eA=="},
                                  {"xy", "eHk="},
                                  {"xyz", "eHl6"},
                                  {large, base64_encode(large)}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.input.size());
        {
            MultipartFormatter formatter(openBody());
            formatter.addPart("file-data", input(c.input));
            formatter.appendLastBoundary();
        }
        const std::string text = body();
        EXPECT_EQ(text.rfind("--frontier\r\n"
                             "Content-Disposition: form-data; name=\"file-data\"; filename=\"bogusName\"\r\n"
                             "Content-Type: application/octet-stream\r\n"
                             "Content-Transfer-Encoding: base64\r\n\r\n",
                             0),
                  0u);
        EXPECT_EQ(encodedRun(text), c.expected);
    }
    EXPECT_EQ(base64_encode(large).size(), 10924u);
}

TEST_F(MultipartFormatterTest, AStreamWhoseDeviceFailsIsReportedAndThrown)
{
    const InputStreamPtr source = input(std::string(64 * 1024, 'q'));
    OutputStreamPtr stream = openBody();
    VelmorTest::CoreLogCapture log;
    {
        const VelmorTest::FileSizeLimit limit(1024);
        ASSERT_TRUE(limit.ok());
        MultipartFormatter formatter(stream);
        EXPECT_THROW(formatter.addPart("file-data", source), Zyr::ExceptionBase);
        EXPECT_THROW(formatter.appendLastBoundary(), Zyr::ExceptionBase);
    }
    EXPECT_EQ(log.matching("outputStream->get().good()").size(), 2u);
    // Released on the throwing paths: another writer can take the lock.
    auto taken = std::make_shared<std::atomic<bool>>(false);
    std::thread taker([stream, taken] {
        stream->lock();
        stream->unlock();
        *taken = true;
    });
    const bool released = VelmorTest::waitUntil([&] { return taken->load(); });
    EXPECT_TRUE(released);
    if (released)
        taker.join();
    else
        taker.detach();
}

TEST_F(MultipartFormatterTest, AMissingStreamIsAFailedCheckThenANullPointer)
{
    VelmorTest::CoreLogCapture log;
    MultipartFormatter formatter{OutputStreamPtr()};
    EXPECT_EQ(log.matching("outputStream (0)").size(), 1u);
    EXPECT_THROW(formatter.appendLastBoundary(), Zyr::NullPointerException);
}

} // namespace
