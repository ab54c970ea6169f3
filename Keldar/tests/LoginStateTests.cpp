#include "Keldar/LoginState.h"

#include "Keldar/JSON/JsonWrapper.h"
#include "TestSupport/TestSupport.h"

#include <boost/make_shared.hpp>
#include <gtest/gtest.h>

namespace {

// The record saved where the test says, as the configuration saves it.
class FileLoginState : public LoginState {
public:
    explicit FileLoginState(boost::filesystem::path path) : path_(std::move(path)) {}
    void save() override { JsonWrapper::save(path_, Zyr::Crypto::DeviceConfig); }

private:
    const boost::filesystem::path path_;
};

class LoginStateTest : public ::testing::Test {
protected:
    JsonWrapperPtr onDisk() const
    {
        auto json = JsonWrapper::make();
        EXPECT_TRUE(json->load(path_, Zyr::Crypto::DeviceConfig));
        return json;
    }

    VelmorTest::TempDir folder_;
    const boost::filesystem::path path_ = folder_ / "LoginState-test.json";
    boost::shared_ptr<FileLoginState> state_ = boost::make_shared<FileLoginState>(path_);
};

TEST_F(LoginStateTest, EverySetIsSavedAtOnceUnderTheCapitalisedKeys)
{
    state_->setForegroundedTime(1700000000001);
    EXPECT_TRUE(state_->hasForegroundedTime());
    EXPECT_EQ(onDisk()->getInt64_t("ForegroundedTime"), 1700000000001);

    state_->setLastCameOnline(1700000000002);
    state_->setWasLoggedInAtLastBackgroundOrExit(true);
    const auto saved = onDisk();
    EXPECT_EQ(saved->keyset(),
              (std::vector<std::string>{"ForegroundedTime", "LastCameOnline", "WasLoggedInAtLastBackgroundOrExit"}));
    EXPECT_EQ(saved->getInt64_t("LastCameOnline"), 1700000000002);
    EXPECT_TRUE(saved->getBool("WasLoggedInAtLastBackgroundOrExit"));
    EXPECT_EQ(state_->getLastCameOnline(), 1700000000002);
}

TEST_F(LoginStateTest, ARemovalReachesTheFileOnlyWithTheNextSave)
{
    EXPECT_FALSE(state_->removeLastOnline());
    state_->setInt64_t("LastOnline", 1700000000003);
    EXPECT_TRUE(state_->hasLastOnline());
    EXPECT_EQ(state_->getLastOnline(), 1700000000003);

    EXPECT_TRUE(state_->removeLastOnline());
    EXPECT_FALSE(state_->hasLastOnline());
    EXPECT_TRUE(onDisk()->hasKey("LastOnline"));

    state_->setForegroundedTime(1);
    EXPECT_FALSE(onDisk()->hasKey("LastOnline"));
}

TEST_F(LoginStateTest, AbsentTimesReadAsZeroAndRemoveAnswersFalse)
{
    EXPECT_EQ(state_->getBackgroundedTime(), 0);
    EXPECT_FALSE(state_->removeBackgroundedTime());
    EXPECT_FALSE(state_->hasLastFullSyncCompleted());
    EXPECT_FALSE(state_->removeLastFullSyncCompleted());
    EXPECT_FALSE(state_->removeForegroundedTime());
    EXPECT_FALSE(state_->removeLastCameOnline());
    EXPECT_FALSE(state_->hasLastCameOnline());
}

} // namespace
