/*
 * Checks the HTTP model classes without any network traffic. Requests are built with an empty
 * client pointer, and responses get their headers from a scripted subclass that counts how often
 * it is asked. The tests fix the starting values of a request, the rules by which one setting
 * overrides another, the lookup between status codes and numbers, and the text and copied fields
 * of an error. Each test builds its own requests and responses; what they share is one JSON
 * service.
 */
#include "Halvik/Platform/Http/HTTPStatusCode.h"
#include "Halvik/Platform/Http/HttpError.h"
#include "Halvik/Platform/Http/HttpRequest.h"
#include "Halvik/Platform/Http/HttpResponse.h"
#include "Halvik/iOS/PlatformIOS/BytesIOS.h"
#include "Halvik/iOS/PlatformIOS/FilesystemIOS.h"
#include "Halvik/iOS/PlatformIOS/JsonIOS.h"
#include "TestSupport/TestSupport.h"

#include <gtest/gtest.h>

#include <set>

namespace {

using Halvik::AbstractHttpRequest;
using Halvik::HttpError;
using Halvik::HttpHeaderMap;
using Halvik::HttpMethod;
using Halvik::HTTPStatusCode;

// One service for the requests of all tests, built on the first call. Later calls return the same
// pointer, so a test can compare a request's jsonService() with it by identity.
std::shared_ptr<Halvik::JsonService> modelJson()
{
    static auto json = std::make_shared<Halvik::JsonIOS>(std::make_shared<Halvik::FilesystemIOS>());
    return json;
}

std::shared_ptr<AbstractHttpRequest> newRequest(const std::string& url = "https://h/x")
{
    // The empty weak pointer can never be locked, so a request made here has no client to run it.
    // Reading and setting its fields works all the same.
    return std::make_shared<AbstractHttpRequest>(HttpMethod::GET, url, std::weak_ptr<Halvik::Http>(), modelJson());
}

// A response whose header map is given, counting how often it is asked.
class ScriptedResponse : public Halvik::HttpResponse {
public:
    // The request may be null; a response built that way has no JSON service to reach.
    ScriptedResponse(Halvik::HttpRequestPtr request, HttpHeaderMap headers)
        : HttpResponse(std::move(request)), scripted_(std::move(headers))
    {
    }
    HttpHeaderMap parseHeaders() const override
    {
        ++parses;
        return scripted_;
    }
    // Mutable because parseHeaders() is const and still has to count its calls.
    mutable int parses = 0;

private:
    HttpHeaderMap scripted_;
};

TEST(HttpModel, NewRequestStartsWithTheDocumentedValues)
{
    auto request = newRequest();
    EXPECT_EQ(request->Method(), HttpMethod::GET);
    EXPECT_EQ(request->Url(), "https://h/x");
    EXPECT_TRUE(request->Headers().empty());
    EXPECT_FALSE(request->PostBody());
    EXPECT_FALSE(request->PostJson());
    EXPECT_FALSE(request->PostFile());
    EXPECT_FALSE(request->ReadTimeoutMillis());
    EXPECT_FALSE(request->ConnectTimeoutMillis());
    EXPECT_EQ(request->ContentType(), "application/json");
    EXPECT_FALSE(request->DownloadPath());
    EXPECT_TRUE(request->BufferResponse());
    EXPECT_EQ(request->Queue(), Halvik::DefaultRequestEventQueue());
    EXPECT_EQ(request->CountOfBytesSent(), 0);
    EXPECT_EQ(request->CountOfBytesExpectedToSend(), 0);
    EXPECT_EQ(request->CountOfBytesReceived(), 0);
    EXPECT_FALSE(request->CountOfBytesExpectedToReceive());
    EXPECT_FALSE(request->UploadDone());
    EXPECT_EQ(request->OnUploadProgress()->workQueue(), Halvik::DefaultRequestEventQueue());
    EXPECT_EQ(request->OnDownloadProgress()->workQueue(), Halvik::DefaultRequestEventQueue());
    EXPECT_EQ(request->jsonService(), modelJson());
}

TEST(HttpModel, WillBufferResponseIsFalseWithADownloadPath)
{
    struct Case {
        bool buffer;
        bool download;
        bool expected;
    };
    // The four rows cover each pairing of the two flags. Only {buffer on, no download path} gives
    // true; in {true, true} the path overrides the flag.
    for (const Case& c : {Case{true, false, true}, Case{false, false, false}, Case{true, true, false}, Case{false, true, false}}) {
        auto request = newRequest();
        request->setBufferResponse(c.buffer);
        if (c.download) {
            // The null file system is enough here, as only the presence of a path matters and no
            // file is opened.
            request->setDownloadPath(std::make_shared<Halvik::FilePath>("/tmp/x", nullptr));
        }
        // Both flags go into the failure message, since nothing else would tell which row failed.
        EXPECT_EQ(request->WillBufferResponse(), c.expected) << c.buffer << c.download;
    }
}

TEST(HttpModel, DispatchersKeepTheQueueOfConstruction)
{
    auto request = newRequest();
    auto other = Halvik::WorkQueues::Sequential();
    // The dispatchers took their queue when the request was built, so this changes Queue() and
    // leaves both of them on the default queue.
    request->setQueue(other);
    EXPECT_EQ(request->Queue(), other);
    EXPECT_EQ(request->OnUploadProgress()->workQueue(), Halvik::DefaultRequestEventQueue());
    EXPECT_EQ(request->OnDownloadProgress()->workQueue(), Halvik::DefaultRequestEventQueue());
}

TEST(HttpModel, StartWithoutItsClientRejectsAsInvalidRequest)
{
    auto promise = newRequest()->start();
    // The rejection may arrive later than start() returns. ASSERT ends the test if the promise
    // never settles, so getValue() is reached only with a result in place.
    ASSERT_TRUE(VelmorTest::waitUntil([&] { return !promise->pending(); }));
    try {
        // Must throw. Only HttpError is caught, so an exception of another type escapes and fails
        // the test as well.
        promise->getValue();
        FAIL() << "fulfilled";
    } catch (const HttpError& error) {
        EXPECT_EQ(error.StatusCode(), 0);
        EXPECT_EQ(error.ErrorMessage(), "Invalid request");
    }
}

TEST(HttpModel, StatusCodesAreTheNamedListInOrder)
{
    const auto& codes = Halvik::httpStatusCodes();
    // The size is asserted first because front() and back() on an empty list are undefined.
    ASSERT_EQ(codes.size(), 72u);
    EXPECT_EQ(codes.front().first, HTTPStatusCode::continue_);
    EXPECT_EQ(codes.front().second, "continue");
    EXPECT_EQ(codes.back().first, HTTPStatusCode::siteIsFrozen);
    std::set<std::string_view> names;
    // Starting from 0 makes the first code prove itself positive. The strict comparison in the
    // loop also rules out a code listed twice.
    std::int64_t previous = 0;
    for (const auto& [code, name] : codes) {
        EXPECT_GT(Halvik::rawValue(code), previous) << name; // declared in rising order
        previous = Halvik::rawValue(code);
        // Round trip: the number of each listed code must lead back to the same enumerator.
        EXPECT_EQ(Halvik::httpStatusCode(Halvik::rawValue(code)), code) << name;
        names.insert(name);
    }
    // The set drops repeated names, so 72 entries mean that no two codes share one.
    EXPECT_EQ(names.size(), 72u);
    EXPECT_EQ(Halvik::httpStatusCode(418), HTTPStatusCode::imATeapot);
    EXPECT_EQ(Halvik::httpStatusCode(530), HTTPStatusCode::siteIsFrozen);
    EXPECT_EQ(Halvik::rawValue(HTTPStatusCode::nginxClientClosedRequest), 499);
    // Numbers without an enumerator give an absent result, not the nearest code. 306, 419 and 420
    // are gaps inside the list, 0 lies before it and 599 past its last code, 530.
    for (std::int64_t absent : {0, 306, 419, 420, 599}) {
        EXPECT_FALSE(Halvik::httpStatusCode(absent)) << absent;
    }
}

TEST(HttpModel, HeadersAreParsedOnceAndAWriteReplacesThem)
{
    auto response = std::make_shared<ScriptedResponse>(newRequest(), HttpHeaderMap{{"etag", "\"v1\""}});
    // The first read runs the parse. Headers() then uses the kept map, so the counter stays at 1.
    EXPECT_EQ(response->Etag(), "\"v1\"");
    EXPECT_EQ(response->Headers().size(), 1u);
    EXPECT_EQ(response->parses, 1);
    // A write replaces the whole map instead of merging into it, so the parsed "etag" is gone and
    // is not parsed again.
    response->setHeaders({{"x", "y"}});
    EXPECT_FALSE(response->Etag());
    EXPECT_EQ(response->Headers().at("x"), "y");
    EXPECT_EQ(response->parses, 1);

    auto unparsed = std::make_shared<ScriptedResponse>(newRequest(), HttpHeaderMap{{"etag", "a"}});
    // An empty map written before the first read still counts as set. If emptiness were taken for
    // "not parsed yet", the scripted "a" would come back and the counter would be 1.
    unparsed->setHeaders({});
    EXPECT_FALSE(unparsed->Etag());
    EXPECT_EQ(unparsed->parses, 0);
}

TEST(HttpModel, ContentAsStringAndJson)
{
    VelmorTest::TempDir scratch;
    auto response = std::make_shared<ScriptedResponse>(newRequest(), HttpHeaderMap{});
    EXPECT_FALSE(response->ContentAsString());
    EXPECT_FALSE(response->getJson());
    // 0xff and 0xfe never occur in valid UTF-8. Content that is present but unreadable as text
    // gives an empty string, while missing content gives an absent one.
    response->setContent(std::make_shared<Halvik::BytesIOS>(Halvik::ByteArray{0xff, 0xfe}));
    EXPECT_EQ(response->ContentAsString(), "");
    response->setContent(std::make_shared<Halvik::BytesIOS>(std::string("{\"a\": 1}")));
    EXPECT_EQ(response->ContentAsString(), "{\"a\": 1}");
    EXPECT_EQ(response->getJson(), (Halvik::JsonObject{{"a", 1}}));

    // The file wins over the bytes.
    VelmorTest::writeFile(scratch / "body.json", "{\"b\": 2}");
    response->setContentPath(std::make_shared<Halvik::FilePath>((scratch / "body.json").string(), nullptr));
    EXPECT_EQ(response->getJson(), (Halvik::JsonObject{{"b", 2}}));

    // Without a request of the shared class there is no JSON service to ask.
    auto other = std::make_shared<ScriptedResponse>(nullptr, HttpHeaderMap{});
    other->setContent(std::make_shared<Halvik::BytesIOS>(std::string("{\"a\": 1}")));
    EXPECT_FALSE(other->getJson());
}

TEST(HttpModel, ErrorTextForm)
{
    struct Case {
        HttpError error;
        std::string text;
    };
    auto request = newRequest("https://127.0.0.1:1/missing");
    auto response = std::make_shared<ScriptedResponse>(request, HttpHeaderMap{});
    response->setStatusCode(404);
    // A missing message or cause prints as "none", but a missing URL prints as nothing. The URL
    // comes from the request behind the response, so only the third row has one. The last row
    // shows a cause nested in its own text form.
    const Case cases[] = {
        {HttpError(0, std::nullopt), "HttpError(status:0, message:none, url:, cause:none)"},
        {HttpError(0, "Invalid URL"), "HttpError(status:0, message:Invalid URL, url:, cause:none)"},
        {HttpError(response), "HttpError(status:404, message:none, url:https://127.0.0.1:1/missing, cause:none)"},
        {HttpError(7, "m", nullptr, std::make_exception_ptr(Halvik::BaseError(std::string("inner")))),
         "HttpError(status:7, message:m, url:, cause:BaseError( message=inner, cause=none ))"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.error.toString(), c.text);
        EXPECT_EQ(c.error.description(), c.text);
        EXPECT_EQ(c.error.debugDescription(), c.text);
    }
}

TEST(HttpModel, ErrorFromAResponseCopiesItsFieldsAtConstruction)
{
    auto response = std::make_shared<ScriptedResponse>(newRequest(), HttpHeaderMap{});
    response->setStatusCode(500);
    response->setErrorMessage("broken");
    // Status and message are copied here, so the setters that follow do not reach the error.
    HttpError error(response);
    response->setStatusCode(200);
    response->setErrorMessage("fine");
    EXPECT_EQ(error.StatusCode(), 500);
    EXPECT_EQ(error.ErrorMessage(), "broken");
    // The response itself is shared, not copied: through this pointer a caller sees the later 200
    // and "fine", while the error keeps 500 and "broken".
    EXPECT_EQ(error.Response(), response);
    EXPECT_EQ(error.Url(), "https://h/x");
}

} // namespace
