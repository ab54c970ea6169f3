#include "OSX/VelmorDocsOSX/PlatformOSX/Network/ZyrInputStream.h"

#include "Keldar/Data/LocalStorage.h"
#include "Ostrum/Debug/Channel.h"
#include "TestSupport/Core/CoreLogCapture.h"
#include "TestSupport/Loopback/LoopbackServer.h"
#include "TestSupport/TestSupport.h"

#include <gtest/gtest.h>

#include <boost/filesystem/operations.hpp>
#include <boost/make_shared.hpp>

namespace {

using VelmorTest::CoreLogCapture;
using VelmorTest::LoopbackServer;

class ZyrInputStreamTest : public ::testing::Test {
protected:
    // An encrypted body file (key type 0) with that plaintext.
    boost::filesystem::path writeBody(const std::string& plain)
    {
        const auto path = scratch / "body";
        LocalStorage().openWrite(path, Zyr::Crypto::KeyType::Default, path, LocalStorage::Truncate,
                                 [&plain](OutputStreamPtr out) { out->get().write(plain.data(), plain.size()); });
        return path;
    }

    ZyrInputStreamPtr open(const boost::filesystem::path& path, const ItemProgressStagePtr& stage = {})
    {
        return boost::make_shared<ZyrInputStream>(LocalStorage().openRead(path, Zyr::Crypto::KeyType::Default), stage,
                                                  path);
    }

    VelmorTest::TempDir scratch;
};

TEST_F(ZyrInputStreamTest, PiecesAreAtMost4096BytesAndAdvanceTheUploadStage)
{
    const std::string plain = LoopbackServer::patternBytes(0, 10000);
    auto stage = boost::make_shared<ItemProgressStage>("upload", ProgressStage::Upload);
    auto stream = open(writeBody(plain), stage);
    EXPECT_EQ(stream->streamStatus(), ZyrInputStream::NotOpen);
    stream->open();
    EXPECT_EQ(stream->streamStatus(), ZyrInputStream::Open);

    std::string got;
    std::vector<char> buffer(10000);
    std::vector<std::int64_t> pieces;
    for (;;) {
        const std::int64_t n = stream->read(buffer.data(), buffer.size());
        ASSERT_GE(n, 0);
        if (n == 0)
            break;
        pieces.push_back(n);
        got.append(buffer.data(), static_cast<std::size_t>(n));
    }
    EXPECT_EQ(pieces, (std::vector<std::int64_t>{4096, 4096, 1808}));
    EXPECT_EQ(got, plain);
    EXPECT_EQ(stream->totalBytesRead(), 10000u);
    EXPECT_EQ(stage->getDoneItems(), 10000);
    EXPECT_EQ(stream->streamStatus(), ZyrInputStream::AtEnd);
    EXPECT_EQ(stream->read(buffer.data(), buffer.size()), 0);
    stream->close();
    EXPECT_EQ(stream->streamStatus(), ZyrInputStream::Closed);
}

TEST_F(ZyrInputStreamTest, ASmallCapacityIsRespectedAndNoStageIsNeeded)
{
    auto stream = open(writeBody("abcdef"));
    char buffer[4];
    EXPECT_EQ(stream->read(buffer, 4), 4);
    EXPECT_EQ(std::string(buffer, 4), "abcd");
    EXPECT_EQ(stream->read(buffer, 4), 2);
    EXPECT_EQ(stream->totalBytesRead(), 6u);
}

TEST_F(ZyrInputStreamTest, ACopyStartsAgainAtTheFirstByteAndSharesTheStage)
{
    auto stage = boost::make_shared<ItemProgressStage>("upload", ProgressStage::Upload);
    auto stream = open(writeBody("0123456789"), stage);
    char buffer[16];
    EXPECT_EQ(stream->read(buffer, 16), 10);
    CoreLogCapture log;
    Zyr::ChannelContainer::GetChannel("ZyrInputStream")->SetThreshold(Zyr::Channel::DEBUG);
    auto copy = stream->copy();
    ASSERT_TRUE(copy);
    EXPECT_EQ(copy->streamStatus(), ZyrInputStream::NotOpen);
    EXPECT_EQ(copy->totalBytesRead(), 0u);
    EXPECT_EQ(copy->read(buffer, 16), 10);
    EXPECT_EQ(std::string(buffer, 10), "0123456789");
    EXPECT_EQ(stage->getDoneItems(), 20);
    EXPECT_EQ(log.matching("Making a new stream copy of a postDataPath at ").size(), 1u);
}

TEST_F(ZyrInputStreamTest, ACopyOfADeletedFileIsEmptyAndLogged)
{
    const auto path = writeBody("x");
    auto stream = open(path);
    boost::filesystem::remove(path);
    CoreLogCapture log;
    EXPECT_FALSE(stream->copy());
    const auto lines = log.matching("Path doesn't exist; can't make a stream from it: \"" + path.string() + "\"");
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].channel, "ZyrInputStream");
    EXPECT_EQ(lines[0].level, "ERROR");
}

TEST_F(ZyrInputStreamTest, AFailedCoreReadIsAnErrorNotTheEnd)
{
    // No core stream at all stands for one that cannot be read.
    auto broken = boost::make_shared<ZyrInputStream>(InputStreamPtr(), ItemProgressStagePtr(), scratch / "body");
    CoreLogCapture log;
    char buffer[64];
    EXPECT_EQ(broken->read(buffer, sizeof buffer), -1);
    EXPECT_EQ(log.matching("Reading the request body").size(), 1u);
}

} // namespace
