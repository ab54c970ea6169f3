#pragma once
// The enumerations and endpoints of the generated server model, listed by
// generate.py (ServerModelInventory.cpp in the build tree) so that a test can
// hold them against the schema files themselves. Every endpoint entry makes
// its controller over the given server and calls the generated code with the
// sample arguments below: a string argument is InventorySampleText, an
// integer InventorySampleNumber, a body an empty record.

#include "Keldar/Server/Request.h"

#include <boost/shared_ptr.hpp>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class Server;

namespace VelmorTest {

inline const std::string InventorySampleText = "a/b c?d";
inline constexpr int64_t InventorySampleNumber = -1234;

struct EnumerationEntry {
    std::string name;
    std::function<int(const std::string&)> fromString;
    std::function<std::string(int)> toString;
};

struct EndpointEntry {
    std::string controller;
    std::string operation;
    // The request builder.
    std::function<RequestPtr(const boost::shared_ptr<Server>&)> build;
    // The operation, with callbacks that do nothing and without enqueueing.
    std::function<RequestPtr(const boost::shared_ptr<Server>&)> send;
};

const std::vector<EnumerationEntry>& serverModelEnumerations();
const std::vector<EndpointEntry>& serverModelEndpoints();

} // namespace VelmorTest
