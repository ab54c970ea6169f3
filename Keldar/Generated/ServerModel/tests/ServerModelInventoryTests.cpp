// The generated server model held against its schema files, read at run
// time: every endpoint asks for its own path, each path argument one encoded
// segment, with the method its body gives and the wiring its reply form
// needs; every enumeration maps exactly its wire strings; every property of
// every record has its generated case; and the model is complete.

#include "Keldar/Generated/ServerModel/tests/PropertyCases.h"
#include "Keldar/Generated/ServerModel/tests/ServerModelInventory.h"
#include "Keldar/JSON/JsonValue.h"
#include "Keldar/Server/RequestPath.h"
#include "Keldar/Server/tests/TestServer.h"
#include "Ostrum/StringUtil.h"
#include "TestSupport/TestSupport.h"

#include <gtest/gtest.h>

#include <boost/filesystem/operations.hpp>

#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace {

using VelmorTest::EndpointEntry;
using VelmorTest::TestRequest;
using VelmorTest::TestServer;

// The device API the client speaks.
constexpr std::size_t RecordShapes = 47;
constexpr std::size_t Enumerations = 17;
constexpr std::size_t Controllers = 10;
constexpr std::size_t Endpoints = 32;

struct SchemaEndpoint {
    std::string path;
    std::map<std::string, std::string> pathArguments; // name -> "string" or "int64"
    bool hasBody = false;
    bool bodyInMemory = false;
    bool successIsRequest = false;
};

struct Schema {
    std::set<std::string> records;
    std::set<std::string> properties; // "Record.Property"
    std::map<std::string, std::vector<std::pair<int, std::string>>> enumerations;
    std::set<std::string> controllers;
    std::map<std::string, SchemaEndpoint> endpoints; // "Controller.operation"
};

Schema readSchema()
{
    Schema schema;
    const auto folder = boost::filesystem::path(VelmorTest::sourceDir()) / "Keldar/Generated/ServerModel/schema";
    for (const auto& entry : boost::filesystem::directory_iterator(folder)) {
        if (entry.path().extension() != ".json")
            continue;
        const JsonValue doc = JsonValue::parse(VelmorTest::readFile(entry.path()));
        for (const auto& record : doc.value("records", JsonArray())) {
            const std::string name = record.at("name");
            schema.records.insert(name);
            for (const auto& property : record.at("properties"))
                schema.properties.insert(name + "." + property.at("name").get<std::string>());
        }
        for (const auto& enumeration : doc.value("enumerations", JsonArray())) {
            auto& values = schema.enumerations[enumeration.at("name")];
            for (const auto& value : enumeration.at("values"))
                values.emplace_back(value.at("value").get<int>(), value.at("wire").get<std::string>());
        }
        for (const auto& controller : doc.value("controllers", JsonArray())) {
            const std::string name = controller.at("name");
            schema.controllers.insert(name);
            for (const auto& endpoint : controller.at("endpoints")) {
                SchemaEndpoint e;
                e.path = endpoint.at("path");
                for (const auto& argument : endpoint.value("arguments", JsonArray())) {
                    if (argument.at("type").is_string())
                        e.pathArguments[argument.at("name")] = argument.at("type");
                    else
                        e.hasBody = true;
                }
                e.bodyInMemory = endpoint.value("bodyInMemory", false);
                e.successIsRequest = endpoint.at("success") == "request";
                schema.endpoints[name + "." + endpoint.at("operation").get<std::string>()] = e;
            }
        }
    }
    return schema;
}

// The schema's path with the inventory's sample arguments, each encoded as
// one segment.
std::string expectedPath(const SchemaEndpoint& endpoint)
{
    std::string path = endpoint.path;
    for (const auto& [name, type] : endpoint.pathArguments) {
        const std::string text = type == "int64" ? StringUtil::toString(VelmorTest::InventorySampleNumber)
                                                 : VelmorTest::InventorySampleText;
        path = StringUtil::replaceAll(path, "{" + name + "}", RequestPath::encodeSegment(text));
    }
    return path;
}

class ServerModelInventoryTest : public ::testing::Test {
protected:
    const Schema schema = readSchema();
};

TEST_F(ServerModelInventoryTest, TheModelIsComplete)
{
    EXPECT_EQ(schema.records.size(), RecordShapes);
    EXPECT_EQ(schema.enumerations.size(), Enumerations);
    EXPECT_EQ(schema.controllers.size(), Controllers);
    EXPECT_EQ(schema.endpoints.size(), Endpoints);
}

TEST_F(ServerModelInventoryTest, EveryPropertyOfEveryRecordHasItsGeneratedCase)
{
    std::set<std::string> generated;
    for (const auto& c : VelmorTest::serverModelPropertyCases())
        generated.insert(c.name);
    EXPECT_EQ(generated, schema.properties);
}

TEST_F(ServerModelInventoryTest, EveryEnumerationMapsExactlyItsWireStrings)
{
    std::set<std::string> generated;
    for (const auto& entry : VelmorTest::serverModelEnumerations()) {
        SCOPED_TRACE(entry.name);
        generated.insert(entry.name);
        const auto it = schema.enumerations.find(entry.name);
        ASSERT_NE(it, schema.enumerations.end());
        int largest = 0;
        for (const auto& [value, wire] : it->second) {
            EXPECT_EQ(entry.fromString(wire), value) << wire;
            EXPECT_EQ(entry.toString(value), wire) << value;
            largest = std::max(largest, value);
        }
        EXPECT_EQ(entry.fromString(""), 0);
        EXPECT_EQ(entry.toString(0), "");
        EXPECT_EQ(entry.toString(largest + 1), "");
    }
    std::set<std::string> declared;
    for (const auto& [name, values] : schema.enumerations)
        declared.insert(name);
    EXPECT_EQ(generated, declared);
}

TEST_F(ServerModelInventoryTest, EveryEndpointBuildsAndWiresTheRequestItsSchemaDeclares)
{
    const auto server = boost::make_shared<TestServer>();
    std::set<std::string> generated;
    std::set<std::string> controllers;
    for (const EndpointEntry& entry : VelmorTest::serverModelEndpoints()) {
        const std::string name = entry.controller + "." + entry.operation;
        SCOPED_TRACE(name);
        generated.insert(name);
        controllers.insert(entry.controller);
        const auto it = schema.endpoints.find(name);
        ASSERT_NE(it, schema.endpoints.end());
        const SchemaEndpoint& declared = it->second;

        for (const auto& make : {entry.build, entry.send}) {
            const auto request = boost::dynamic_pointer_cast<TestRequest>(make(server));
            ASSERT_TRUE(request);
            EXPECT_EQ(server->testFactory()->paths().back(), expectedPath(declared));
            EXPECT_EQ(request->isPost(), declared.hasBody);
            EXPECT_EQ(request->hasPostDataInMemory(), declared.bodyInMemory);
            if (declared.hasBody && !declared.bodyInMemory) {
                EXPECT_EQ(request->getScrambledPostDataFile().filename(), entry.operation);
            } else {
                EXPECT_TRUE(request->getScrambledPostDataFile().empty());
            }
            if (declared.hasBody) {
                EXPECT_EQ(request->bodyText(), "{}");
            }
            EXPECT_EQ(request->getStatus(), Request::newRequest);
        }

        const auto sent = boost::dynamic_pointer_cast<TestRequest>(entry.send(server));
        EXPECT_EQ(sent->getSignals().failure.num_slots(), 1u);
        EXPECT_EQ(sent->getSignals().success.num_slots(), declared.successIsRequest ? 1u : 0u);
        EXPECT_EQ(sent->attached().size(), declared.successIsRequest ? 0u : 1u);
    }
    std::set<std::string> declared;
    for (const auto& [name, endpoint] : schema.endpoints)
        declared.insert(name);
    EXPECT_EQ(generated, declared);
    EXPECT_EQ(controllers, schema.controllers);
}

TEST_F(ServerModelInventoryTest, OnceTheServerIsGoneNoEndpointMakesARequest)
{
    auto server = boost::make_shared<TestServer>();
    const auto factory = server->testFactory();
    const boost::weak_ptr<Server> weak = server;
    server.reset();
    ASSERT_TRUE(weak.expired());
    for (const EndpointEntry& entry : VelmorTest::serverModelEndpoints()) {
        SCOPED_TRACE(entry.controller + "." + entry.operation);
        EXPECT_FALSE(entry.build(weak.lock()));
        EXPECT_FALSE(entry.send(weak.lock()));
    }
    EXPECT_TRUE(factory->paths().empty());
}

} // namespace
