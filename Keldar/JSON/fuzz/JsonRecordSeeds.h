/*
 * Builds three replies by filling generated records and rendering them with toString, and adds one
 * handwritten object for values the records do not produce. The result is a fresh vector in a
 * fixed order: page, node, login, handwritten text. Callers may pick seeds by index, so at least
 * three entries must remain.
 */
#pragma once
// Seed texts for the JSON entry points: server replies as the server
// model's own records write them (a change-list page, node records, a
// login reply).
#include "Keldar/Generated/ServerModel/EntityChange.h"
#include "Keldar/Generated/ServerModel/EntityHandle.h"
#include "Keldar/Generated/ServerModel/LoginResponse.h"
#include "Keldar/Generated/ServerModel/NodeDTO.h"
#include "Keldar/Generated/ServerModel/SyncResponse.h"

#include <string>
#include <vector>

inline std::vector<std::string> jsonRecordSeeds()
{
    using namespace ServerModel;
    const auto handle = EntityHandle::make();
    handle->setId(4711);
    handle->setType("node");
    const auto change = EntityChange::make();
    change->setHandle(handle);
    change->setEntityChangeType(EntityChangeType_update);
    change->setBinaryDownloadSize(123456);
    const auto page = SyncResponse::make();
    page->setNodeChanges({change, change});
    page->setFinished(false);
    page->setRemainingItems(2);
    page->setSyncListCreationTime(1700000000000);
    // This exceeds 4294967295, the largest unsigned 32-bit value, so the seed needs a 64-bit
    // integer.
    page->setTotalDownloadSize(9999999999);

    const auto node = NodeDTO::make();
    node->setId(42);
    node->setName("Quarterly report.pdf");
    node->setChannelPath("/1/2/42");
    node->setContentType("application/pdf");
    node->setNsleft(3);
    node->setNsright(4);
    node->setLatestFileHash("0123456789abcdef");
    node->setWritable(true);
    node->setSize("1.2 MB");
    node->setMetadata(JsonWrapper::make(R"({"author": "A. Person", "pages": 12, "tags": ["x", "y"]})"));

    const auto login = LoginResponse::make();
    login->setSuccess(true);
    login->setSessionId("session");
    login->setServerVersion("7.2.0.1");
    login->setTtl(3600);
    // The compiler turns these escapes into the characters themselves. In the raw string below,
    // the escapes stay as written for the JSON parser to decode.
    login->setMessage("Welcome \u00e9\u4e2d");

    // The last text holds an integer at the unsigned 64-bit maximum, a large negative double, an
    // escaped NUL and a surrogate pair.
    return {page->toString(), node->toString(), login->toString(),
            R"({"groups": ["staff", "readers"], "expiry": "2026-01-02T03:04:05.678Z", "a": [1, -2.5e300, 18446744073709551615, true, null, {"b": "\u0000\ud83d\ude00"}]})"};
}
