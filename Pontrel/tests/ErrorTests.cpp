// Errors of the core's throwing operations: read from the calling thread's
// last-exception record, which only the throwing wrappers clear; and the
// texts and templates that cross the interface.

#include "Pontrel/tests/BridgeTestSupport.h"

#include "Pontrel/generated/Wrappers/Fixtures.h"
#include "Pontrel/helpers/CoreFormat.h"
#include "Pontrel/helpers/DataOrError.h"
#include "Pontrel/helpers/PontrelError.h"
#include "Pontrel/helpers/Strings.h"
#include "Pontrel/helpers/WrapperFactory.h"

#include "Halvik/Util/Formatter.h"
#include "TestSupport/TestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <string>
#include <vector>

namespace {

class BridgeErrors : public ::testing::Test {
protected:
    ~BridgeErrors() override { Pontrel::slots().LastException_clearLastException(); }

    static bool hasRecord() { return Pontrel::slots().LastException_hasLastException(); }
};

std::optional<Pontrel::PontrelError> thrownBy(const std::function<void()>& call)
{
    try {
        call();
    } catch (const Pontrel::PontrelError& error) {
        return error;
    }
    return std::nullopt;
}

} // namespace

TEST_F(BridgeErrors, TheDeclaredFixturesFailureThrowsTheCoresTypeAndTextAndLeavesNoRecord)
{
    const auto fixtures = Pontrel::WrapperFactory::instance().makeTestFixtures(Pontrel::slots().TestFixtures_make());
    ASSERT_TRUE(fixtures);

    const auto error = thrownBy([&] { fixtures->exceptionDeclared(true); });
    ASSERT_TRUE(error);
    EXPECT_EQ(error->ExceptionType, "Zyr::NullPointerException");
    EXPECT_EQ(error->Message(), "hello world");
    EXPECT_EQ(error->Cause(), nullptr);
    EXPECT_FALSE(error->isNotFoundException());
    EXPECT_FALSE(hasRecord());

    int answer = 0;
    EXPECT_FALSE(thrownBy([&] { answer = fixtures->exceptionDeclared(false); }));
    EXPECT_EQ(answer, 42);
}

TEST_F(BridgeErrors, TheCheckAfterAFailingExtractionThrowsEveryTimeUntilTheRecordIsCleared)
{
    VelmorTest::TempDir scratch;
    const std::string missing = (scratch.path() / "missing.zip").string();
    const std::string target = (scratch.path() / "out").string();
    Pontrel::slots().ZipStatics_extract_zip(missing.c_str(), target.c_str());
    ASSERT_TRUE(hasRecord());

    const auto first = thrownBy(Pontrel::checkLastExceptionAndMaybeThrow);
    const auto second = thrownBy(Pontrel::checkLastExceptionAndMaybeThrow);
    ASSERT_TRUE(first);
    ASSERT_TRUE(second);
    EXPECT_FALSE(first->ExceptionType.empty());
    EXPECT_EQ(second->ExceptionType, first->ExceptionType);
    EXPECT_EQ(second->Message(), first->Message());
    EXPECT_TRUE(hasRecord());

    Pontrel::slots().LastException_clearLastException();
    EXPECT_FALSE(thrownBy(Pontrel::checkLastExceptionAndMaybeThrow));
    EXPECT_FALSE(thrownBy(Pontrel::throwIfLastException));
}

TEST_F(BridgeErrors, WithNoRecordTheErrorIsEmptyAndTheKindsCompareTheWholeTypeExactly)
{
    ASSERT_FALSE(hasRecord());
    Pontrel::PontrelError empty;
    EXPECT_EQ(empty.Message().value_or("absent"), "");
    EXPECT_EQ(empty.ExceptionType, "");
    EXPECT_FALSE(empty.isNotFoundException());
    EXPECT_FALSE(empty.isUnsupportedPathException());

    struct Row {
        const char* type;
        bool notFound;
        bool unsupportedPath;
    };
    for (const Row& row : std::vector<Row>{{"Zyr::NotFoundException", true, false},
                                           {"zyr::NotFoundException", false, false},
                                           {"Zyr::NotFoundException2", false, false},
                                           {"NotFoundException", false, false},
                                           {"FormsSource::UnsupportedPathException", false, true},
                                           {"formsSource::UnsupportedPathException", false, false},
                                           {"FormsSource::UnsupportedPathException ", false, false}}) {
        SCOPED_TRACE(row.type);
        Pontrel::PontrelError error;
        error.ExceptionType = row.type;
        EXPECT_EQ(error.isNotFoundException(), row.notFound);
        EXPECT_EQ(error.isUnsupportedPathException(), row.unsupportedPath);
    }
}

TEST(BridgeTexts, TextsOutAreTakenAndFreedAndTextsInEndInOneZero)
{
    EXPECT_EQ(Pontrel::fromCStrAndFree(nullptr), "");
    for (const char* text : {"", "plain", "caf\xc3\xa9", "\xff\xfe not UTF-8 \xc3"}) {
        SCOPED_TRACE(text);
        // The C interface's results are malloc'ed copies; the sanitizer
        // build would report one not freed.
        EXPECT_EQ(Pontrel::fromCStrAndFree(::strdup(text)), text);
        const std::vector<char> bytes = Pontrel::cstr(text);
        ASSERT_EQ(bytes.size(), std::strlen(text) + 1);
        EXPECT_EQ(std::string(bytes.data()), text);
        EXPECT_EQ(bytes.back(), '\0');
    }

    const auto data = Pontrel::DataOrError::fromData("text");
    EXPECT_EQ(data.data, "text");
    EXPECT_EQ(data.error, "");
    const auto error = Pontrel::DataOrError::fromError("failed");
    EXPECT_EQ(error.data, "");
    EXPECT_EQ(error.error, "failed");
}

TEST(BridgeTexts, CoreTemplatesBecomePrintfTemplatesFilledInTheOrderOfTheirPlaceholders)
{
    struct Row {
        const char* core;
        const char* converted;
    };
    for (const Row& row : std::vector<Row>{{"{0} copied to {3}", "%@ copied to %@"},
                                           {"{1} then {0}", "%@ then %@"},
                                           {"{45} and {x} and {}", "{45} and {x} and {}"},
                                           {"no placeholder", "no placeholder"}}) {
        SCOPED_TRACE(row.core);
        EXPECT_EQ(Pontrel::convertCoreFormat(row.core), row.converted);
    }
    EXPECT_EQ(Pontrel::coreFormat("{2} before {0}", {Halvik::FormatArgument::text("a"), Halvik::FormatArgument::text("b")}),
              "a before b");
    EXPECT_EQ(Pontrel::coreFormat("{0} and {1}", Halvik::Formatter::toCVarArgs(std::string("x"), 12)), "x and 12");
    EXPECT_EQ(Pontrel::coreFormat("{12} of {0}", {Halvik::FormatArgument::text("all")}), "{12} of all");
}
