// The record kept beside a node's data file (NodeDataInfo::readArchive):
// hash, encryption flag, download time and the chain of earlier records.
#include "Keldar/Data/NodeData/NodeDataInfo.h"
#include "TestSupport/Fuzz/FuzzTarget.h"

#include <boost/make_shared.hpp>

#include <sstream>

std::vector<std::string> velmorFuzzSeeds()
{
    const auto oldest = boost::make_shared<NodeDataInfo>(NodeDataInfoPtr(), std::string("aa11"), false, boost::none);
    const auto older = boost::make_shared<NodeDataInfo>(oldest, std::string("bb22"), true, 1700000000000LL);
    const NodeDataInfo infos[] = {NodeDataInfo(), NodeDataInfo(older, std::string("cc33"), true, 1800000000000LL)};
    std::vector<std::string> seeds;
    for (const NodeDataInfo& info : infos) {
        std::ostringstream out;
        NodeDataInfo::writeArchive(out, info);
        seeds.push_back(out.str());
    }
    return seeds;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    std::istringstream in(VelmorFuzz::text(data, size));
    try {
        // Read, then written back as an update of the record does.
        const NodeDataInfo info = NodeDataInfo::readArchive(in);
        std::ostringstream out;
        NodeDataInfo::writeArchive(out, info);
    } catch (const std::exception&) {
        // A damaged record is refused with an exception: what the callers expect.
    }
    return 0;
}
