/*
 * Uploads request bodies from files on disk over the real transport and compares what the loopback
 * server received with what the client reported. One test sends an encrypted file to the end; the
 * others remove the file before the start, cut it short during the upload, or have the server drop
 * the connection. Where a transfer runs, the route and the CloseRecord are set up before
 * doStart(), and the results are read after the close. The server keeps its own log, so the
 * failure tests also wait for its entry to appear.
 */
#include "OSX/VelmorDocsOSX/PlatformOSX/Network/RequestIOS2.h"
#include "OSX/VelmorDocsOSX/PlatformOSX/Network/TransferRegistry.h"
#include "OSX/VelmorDocsOSX/PlatformOSX/Network/tests/TransportTestSupport.h"
#include "Keldar/Data/LocalStorage.h"
#include "TestSupport/MainLoopHelpers.h"

#include <gtest/gtest.h>

#include <boost/filesystem/operations.hpp>

#include <future>

namespace {

using namespace VelmorTest;
using namespace std::chrono_literals;

class RequestIOS2BodyTest : public ::testing::Test, public TransportTest {};

TEST_F(RequestIOS2BodyTest, AnEncryptedBodyFileArrivesAsItsPlaintextInSmallPieces)
{
    server.reply("POST", "/device/upload", Reply::text(200, "{}"));
    const std::string plain = LoopbackServer::patternBytes(7, 3 * 1024 * 1024);
    CloseRecord record;
    const auto bodyFile = scratch / "upload.bin";
    LocalStorage().openWrite(bodyFile, Zyr::Crypto::KeyType::Default, bodyFile, LocalStorage::Truncate,
                             [&plain](OutputStreamPtr out) { out->get().write(plain.data(), plain.size()); });
    auto request = makeRequest("/device/upload");
    // This type must give way to the one passed with the body file below.
    request->addRequestHeader("Content-Type", "text/plain");
    request->setScrambledPostDataFile(bodyFile, "application/x-velmor-test", false, Zyr::Crypto::KeyType::Default);
    auto stage = boost::make_shared<ItemProgressStage>("upload", ProgressStage::Upload);
    request->setPostProgress(stage);
    record.watch(request);
    request->doStart();
    ASSERT_TRUE(waitForClose(record));
    EXPECT_EQ(record.successes, 1);
    const auto seen = server.requests();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_TRUE(seen[0].complete);
    // Comparing inside EXPECT_TRUE keeps a mismatch from printing two 3 MiB strings.
    EXPECT_TRUE(seen[0].body == plain);
    EXPECT_EQ(seen[0].header("Content-Type"), "application/x-velmor-test");
    // The announced length is that of the plaintext, 3145728 bytes, whatever the encrypted file's
    // size on disk.
    EXPECT_EQ(seen[0].header("Content-Length"), std::to_string(plain.size()));
    // libcurl by default adds "Expect: 100-continue" to a large HTTP/1.1 upload.
    EXPECT_FALSE(seen[0].hasHeader("Expect"));
    EXPECT_EQ(stage->getDoneItems(), static_cast<std::int64_t>(plain.size()));
}

TEST_F(RequestIOS2BodyTest, AMissingBodyFileThrowsFromDoStartAndStartsNoThread)
{
    auto request = makeRequest("/device/upload");
    request->setJsonPostData(std::string("{}"), "gone.json");
    // setJsonPostData() has written the body to this file; removing it leaves the request pointing
    // at nothing.
    boost::filesystem::remove(request->getScrambledPostDataFile());
    EXPECT_THROW(request->doStart(), Request::PostDataNotFound);
    // The exception comes straight out of doStart(), with no transfer running and no connection
    // made, so no route is needed.
    EXPECT_EQ(TransferRegistry::sharedInstance().runningTransfers(), 0u);
    EXPECT_EQ(server.handshakes(), 0);
}

TEST_F(RequestIOS2BodyTest, ABodyThatCannotBeReadInFullFailsAndTheServerSeesAShortBody)
{
    // The server holds the upload back until the file has been cut short,
    // so the reader meets the cut well before the announced length.
    std::promise<void> cut;
    // A shared_future can be copied into the callback, which a plain future cannot.
    std::shared_future<void> cutDone = cut.get_future().share();
    RouteOptions options;
    options.keepBody = false;
    // The wait is bounded, so a test that stops early cannot hold the server's handler for good.
    options.beforeBody = [cutDone](const RecordedRequest&) { cutDone.wait_for(20s); };
    server.reply("POST", "/device/upload", Reply::text(200, "{}"), options);

    const std::size_t size = 24 * 1024 * 1024;
    CloseRecord record;
    auto request = makeRequest("/device/upload");
    request->setJsonPostData(LoopbackServer::patternBytes(0, size), "big.json");
    record.watch(request);
    request->doStart();
    // The request line has arrived, so the upload is under way with its full length before the
    // file shrinks from 24 MiB to 12.
    ASSERT_TRUE(waitUntil([this] { return server.requestLines() == 1; }));
    boost::filesystem::resize_file(request->getScrambledPostDataFile(), size / 2);
    cut.set_value();

    ASSERT_TRUE(waitForClose(record, 30s));
    EXPECT_EQ(record.failures, 1);
    EXPECT_FALSE(request->getErrorMessage().empty());
    ASSERT_TRUE(waitUntil([this] { return server.requests().size() == 1; }));
    const auto seen = server.requests();
    EXPECT_FALSE(seen[0].complete);
    EXPECT_LE(seen[0].bodyBytes, size / 2);
}

TEST_F(RequestIOS2BodyTest, AConnectionResetDuringTheUploadFailsWithTheTransportsText)
{
    RouteOptions options;
    options.keepBody = false;
    // Dropped after 1 MiB of 16, so the client still has most of the body to send.
    options.dropAfterBodyBytes = 1024 * 1024;
    server.reply("POST", "/device/upload", Reply::text(200, "{}"), options);
    CloseRecord record;
    auto request = makeRequest("/device/upload");
    request->setJsonPostData(LoopbackServer::patternBytes(0, 16 * 1024 * 1024), "big.json");
    record.watch(request);
    request->doStart();
    ASSERT_TRUE(waitForClose(record, 30s));
    EXPECT_EQ(record.failures, 1);
    EXPECT_EQ(record.closes, 1);
    // No status was received, so the code stays 0 and the error text alone tells what happened.
    EXPECT_EQ(request->getHttpResponseCode(), 0);
    EXPECT_FALSE(request->getErrorMessage().empty());
    // The server records the request once it has dropped it, which the
    // client may see first.
    ASSERT_TRUE(waitUntil([this] { return server.requests().size() == 1; }));
    const auto seen = server.requests();
    EXPECT_FALSE(seen[0].complete);
}

} // namespace
