#pragma once
// LibrarySizeModel: the device API's node-size endpoint, served by a
// LoopbackServer behind DeviceApiModel::requireSession. GET
// "/device/ChannelNodeSize/<id>" answers the JSON text set for the node
// ("size" in bytes and "librarysizecap" in megabytes, either may be left
// out), or 404 for a node without one. Any thread may call; handlers run on
// the server's I/O thread.

#include "TestSupport/Loopback/DeviceApiModel.h"

#include <cstdint>
#include <memory>
#include <string>

namespace VelmorTest {

class LibrarySizeModel {
public:
    static constexpr const char* SizePrefix = "/device/ChannelNodeSize/";

    LibrarySizeModel(LoopbackServer& server, const DeviceApiModel& model);
    ~LibrarySizeModel();
    LibrarySizeModel(const LibrarySizeModel&) = delete;
    LibrarySizeModel& operator=(const LibrarySizeModel&) = delete;

    void setAnswer(std::int64_t nodeId, const std::string& json);

    struct State;

private:
    std::shared_ptr<State> state_;
};

} // namespace VelmorTest
