// An archived node id (NodeID::parseArchiveString), as saved in the
// program's files; a text that is no such archive throws, and only that.
#include "Keldar/Data/NodeIDSerialization.h"
#include "TestSupport/Fuzz/FuzzTarget.h"

std::vector<std::string> velmorFuzzSeeds()
{
    return {NodeID::makeChannelNodeID(42)->archiveToString(), NodeID::makeLibraryNodeID(-7)->archiveToString(),
            NodeID::makeFormInstanceNodeID(-88)->archiveToString(),
            NodeID::makeFormLibraryNodeID(9223372036854775807LL)->archiveToString()};
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    try {
        if (const NodeIDPtr id = NodeID::parseArchiveString(VelmorFuzz::text(data, size))) {
            id->toString();
            id->archiveToString();
        }
    } catch (const std::exception&) {
        // Refused with an exception: what the callers expect.
    }
    return 0;
}
