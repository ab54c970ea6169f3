// Before the first test runs: the configuration folder (and with it the
// gateway's temporary files) moves to a scratch folder, never the user's
// own, and the key settings come from a file of test values unless the
// environment already names a settings file.

#include "Keldar/Security/KeySettings.h"
#include "TestSupport/TestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

namespace {

bool isSet(const char* variable)
{
    const char* value = std::getenv(variable);
    return value && *value;
}

class StorageTestEnvironment : public ::testing::Environment {
public:
    void SetUp() override
    {
        folder_ = std::make_unique<VelmorTest::TempDir>();
        ::setenv("XDG_CONFIG_HOME", (*folder_ / "config").c_str(), 1);
        if (isSet(KeySettings::PATH_VARIABLE)) {
            return;
        }
        const auto file = *folder_ / KeySettings::FILE_NAME;
        VelmorTest::writeFile(file, R"({
  "defaultKey": "dGVzdC1kZWZhdWx0LWtleS0wMTIzNDU2Nzg5YWJjZGU=",
  "deviceConfigSeed": "dGVzdC1kZXZpY2UtY29uZmlnLXNlZWQtMDEyMzQ1Njc="
}
)");
        ::setenv(KeySettings::PATH_VARIABLE, file.c_str(), 1);
    }

    void TearDown() override { folder_.reset(); }

private:
    std::unique_ptr<VelmorTest::TempDir> folder_;
};

[[maybe_unused]] ::testing::Environment* const environment
    = ::testing::AddGlobalTestEnvironment(new StorageTestEnvironment);

} // namespace
