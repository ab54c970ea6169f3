/*
 * Feeds scripted bodies to JsonProcessor through a TestRequest and checks which objects come out,
 * in what order, and what is logged. A Receiver connects to both signals before deliver pushes the
 * chunks through the attached processor. The request keeps its processor alive, which is why
 * several tests keep no pointer of their own. Unparsed bytes are reported only when the processor
 * is destroyed, so tests of that report drop their references before looking at the log.
 */
#include "Keldar/JSON/JsonProcessor.h"
#include "Keldar/JSON/tests/LogChannels.h"
#include "Keldar/Server/tests/TestRequest.h"
#include "TestSupport/Core/CoreLogCapture.h"

#include <gtest/gtest.h>

#include <boost/make_shared.hpp>

namespace {

using VelmorTest::CoreLogCapture;
using VelmorTest::TestRequest;

// Receives the objects of one scripted body.
struct Receiver {
    // Both callbacks capture this, so a Receiver must stay at its address and outlive any
    // delivery. It keeps no pointer to the processor.
    explicit Receiver(const JsonProcessorPtr& processor)
    {
        // The object is rendered during the callback, so nothing depends on the reference staying
        // valid afterwards.
        processor->objectArrived.connect([this](const JsonWrapper& object) { objects.push_back(object.toString()); });
        processor->objectPtrArrived.connect([this](const JsonWrapperPtr& object) { pointers.push_back(object); });
    }
    std::vector<std::string> objects;
    std::vector<JsonWrapperPtr> pointers;
};

TEST(JsonProcessorTest, DeliversEveryObjectOfTheBody)
{
    struct Case {
        const char* name;
        std::vector<std::string> chunks;
        std::size_t deliveries;
    };
    // The chunks of the first case split between a key and its colon and again inside an array, so
    // no chunk parses alone. In the nested case the two outer objects and the one in the inner
    // array make three deliveries.
    const std::vector<Case> cases{
        {"one object in three chunks", {R"({"a")", R"(: [1, )", R"(2]})"}, 1},
        {"array of objects, nested", {R"([{},{},[{}]])"}, 3},
        {"two objects back to back", {"{}{}"}, 2},
        {"values on lines, trailing space", {"{\"n\":1}\n", "\n{\"n\":2}\n  \n"}, 2},
        {"empty array", {"[]"}, 0},
        {"empty body", {}, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CoreLogCapture log;
        auto request = boost::make_shared<TestRequest>();
        {
            auto processor = JsonProcessor::make(request);
            Receiver receiver(processor);
            request->deliver(c.chunks);
            EXPECT_EQ(receiver.objects.size(), c.deliveries);
            EXPECT_EQ(receiver.pointers.size(), c.deliveries);
        }
        // The processor pointer went out of scope with the block above, so the request held the
        // last one. Checking the log after this also covers what the destructor would report, such
        // as whitespace left over at the end.
        request.reset(); // destroys the processor
        EXPECT_TRUE(log.onChannel("JsonProcessor").empty());
    }
}

TEST(JsonProcessorTest, BothSignalsCarryTheSameObjectInOrder)
{
    auto request = boost::make_shared<TestRequest>();
    auto processor = JsonProcessor::make(request);
    Receiver receiver(processor);
    // The inner array is flattened in document order, so the member n counts 1, 2, 3 and matches i
    // + 1 below.
    request->deliver({R"([{"n": 1}, [{"n": 2}], {"n": 3}])"});
    ASSERT_EQ(receiver.pointers.size(), 3u);
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(receiver.pointers[i]->getInt64_t("n"), static_cast<int64_t>(i + 1));
        EXPECT_EQ(receiver.objects[i], receiver.pointers[i]->toString());
    }
}

TEST(JsonProcessorTest, MakeWithAFunctionConnectsIt)
{
    auto request = boost::make_shared<TestRequest>();
    std::vector<int64_t> seen;
    auto processor = JsonProcessor::make(request, [&](const JsonWrapperPtr& o) { seen.push_back(o->getInt64_t("n")); });
    ASSERT_EQ(request->attached().size(), 1u);
    // make attaches the processor to the request by itself; the caller has nothing further to
    // register.
    EXPECT_EQ(request->attached()[0], processor);
    request->deliver({R"({"n": 4})"});
    EXPECT_EQ(seen, std::vector<int64_t>{4});
}

TEST(JsonProcessorTest, ScalarAtTopLevelIsAnError)
{
    CoreLogCapture log;
    auto request = boost::make_shared<TestRequest>();
    Receiver receiver(JsonProcessor::make(request));
    request->deliver({"true"});
    EXPECT_TRUE(receiver.objects.empty());
    auto errors = log.matching("Top-level JSON value was type 3, which is not 'object' or 'array'");
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].level, "ERROR");
    EXPECT_EQ(errors[0].channel, "JsonProcessor");
}

TEST(JsonProcessorTest, NonObjectElementsAreSkippedWithAnError)
{
    CoreLogCapture log;
    auto request = boost::make_shared<TestRequest>();
    Receiver receiver(JsonProcessor::make(request));
    request->deliver({R"([{}, 5, "s", {}])"});
    // The object after the number and the string still arrives, so a skipped element does not end
    // the array.
    EXPECT_EQ(receiver.objects.size(), 2u);
    EXPECT_EQ(log.matching("Reading JSON arrays found element type 4").size(), 1u);
    EXPECT_EQ(log.matching("Reading JSON arrays found element type 2").size(), 1u);
}

TEST(JsonProcessorTest, LeftoverBytesAreCountedNotShownAtDestruction)
{
    struct Case {
        const char* name;
        std::string body;
        std::size_t deliveries;
        std::size_t leftover;
    };
    // The truncated object is left whole: 25 bytes, its trailing space included. In the second
    // case the two bytes of the object are consumed and the space after it is not counted, which
    // leaves the six letters.
    const std::vector<Case> cases{
        {"truncated object", R"({"token": "SECRET", "a": )", 0, 25},
        {"valid value then junk", R"({} SECRET)", 1, 6},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CoreLogCapture log;
        auto request = boost::make_shared<TestRequest>();
        Receiver receiver(JsonProcessor::make(request));
        request->deliver({c.body});
        EXPECT_EQ(receiver.objects.size(), c.deliveries);
        // Nothing is reported while the request still holds the processor, even though the body
        // has ended.
        EXPECT_TRUE(log.matching("Destroying").empty());
        request.reset();
        auto lines = log.matching("Destroying " + std::to_string(c.leftover)
                                  + " bytes of buffered data that did not parse as a JSON object");
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_EQ(lines[0].level, "ERROR");
        // The leftover may hold credentials, so the line gives its size and none of its text.
        EXPECT_EQ(lines[0].message.find("SECRET"), std::string::npos);
    }
}

TEST(JsonProcessorTest, MessageMemberIsLoggedBeforeDelivery)
{
    // The message line goes to its own channel at debug level, which has to be shown before the
    // capture can find it.
    VelmorTest::showDebugLines({"JsonProcessor_message"});
    CoreLogCapture log;
    auto request = boost::make_shared<TestRequest>();
    std::size_t linesAtDelivery = 0;
    JsonProcessor::make(request, [&](const JsonWrapperPtr&) {
        // The log is counted inside the callback, so a line written only after delivery would
        // leave the count at 0.
        linesAtDelivery = log.matching("JSON object included message: \"hello\"").size();
    });
    request->deliver({R"({"message": "hello"})"});
    EXPECT_EQ(linesAtDelivery, 1u);
}

TEST(JsonProcessorTest, BodyAboveTheLimitFailsTheResponse)
{
    // The limit is static and applies to every processor, so it is set back at the end of the
    // test.
    JsonProcessor::setMaxBodyBytes(10);
    CoreLogCapture log;
    auto request = boost::make_shared<TestRequest>();
    auto processor = JsonProcessor::make(request);
    Receiver receiver(processor);
    processor->dataArrived("{\"a\": ");
    // The first chunk holds 6 bytes and this one 7, and 13 passes the limit of 10.
    EXPECT_THROW(processor->dataArrived("\"more\"}"), JsonProcessor::BodyTooLarge);
    // One more byte would fit beside the first 6, yet it is refused too: once the limit is passed,
    // the processor stays failed.
    EXPECT_THROW(processor->dataArrived("}"), JsonProcessor::BodyTooLarge);
    processor->streamEnded();
    EXPECT_TRUE(receiver.objects.empty());
    // Two chunks were refused but only one line is logged.
    EXPECT_EQ(log.matching("passes the limit of 10 bytes").size(), 1u);
    processor.reset();
    request.reset();
    // With both pointers dropped the processor is gone, and the refused body is not reported a
    // second time as leftover data.
    EXPECT_TRUE(log.matching("Destroying").empty());
    JsonProcessor::setMaxBodyBytes(JsonProcessor::DefaultMaxBodyBytes);
}

TEST(JsonProcessorTest, DeeplyNestedArraysDoNotExhaustTheStack)
{
    // A walk that called itself for each level would need 200000 nested calls here. The single
    // object sits in the innermost array and must still be delivered.
    const std::size_t depth = 200000;
    std::string body(depth, '[');
    body += "{}";
    body += std::string(depth, ']');
    auto request = boost::make_shared<TestRequest>();
    Receiver receiver(JsonProcessor::make(request));
    request->deliver({body});
    EXPECT_EQ(receiver.objects.size(), 1u);
}

} // namespace
