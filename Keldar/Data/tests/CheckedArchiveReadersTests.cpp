// Stored records read back with the checked archive reader: what the
// writers write still loads, and a record edited to ask for what no writer
// wrote is refused with an archive exception.
#include "Keldar/Data/NodeData/NodeDataInfo.h"
#include "Keldar/Data/NodeIDSerialization.h"
#include "Keldar/Data/tests/ArchiveTokens.h"

#include <boost/archive/archive_exception.hpp>
#include <boost/make_shared.hpp>
#include <gtest/gtest.h>

#include <sstream>

namespace {

std::string checkedReadersInfoArchive()
{
    const auto older = boost::make_shared<NodeDataInfo>(NodeDataInfoPtr(), std::string("bb22"), true, 1700000000000LL);
    std::ostringstream out;
    NodeDataInfo::writeArchive(out, NodeDataInfo(older, std::string("cc33"), false, 1800000000000LL));
    return out.str();
}

NodeDataInfo checkedReadersReadInfo(const std::string& text)
{
    std::istringstream in(text);
    return NodeDataInfo::readArchive(in);
}

} // namespace

TEST(CheckedArchiveReaders, WhatTheWritersWriteLoads)
{
    const NodeDataInfo info = checkedReadersReadInfo(checkedReadersInfoArchive());
    ASSERT_TRUE(info.getParentInfo()) << checkedReadersInfoArchive();
    EXPECT_EQ(info.getDataHash(), boost::optional<std::string>("cc33"));
    EXPECT_EQ(info.getParentInfo()->getDataHash(), boost::optional<std::string>("bb22"));
    EXPECT_EQ(info.getDownloadTime(), boost::optional<std::int64_t>(1800000000000LL));

    const NodeIDPtr written = NodeID::makeFormInstanceNodeID(-88);
    const NodeIDPtr id = NodeID::parseArchiveString(written->archiveToString());
    ASSERT_TRUE(id);
    EXPECT_EQ(id->toString(), written->toString());
    EXPECT_EQ(id->getValue(), -88);
}

TEST(CheckedArchiveReaders, RecordsAskingForWhatNoWriterWroteAreRefused)
{
    const std::string info = checkedReadersInfoArchive();
    const std::string id = NodeID::makeChannelNodeID(42)->archiveToString();
    const auto replaced = [](std::string text, const std::string& from, const std::string& to) {
        const std::size_t at = text.find(from);
        EXPECT_NE(at, std::string::npos) << from << " in " << text;
        return at == std::string::npos ? text : text.replace(at, from.size(), to);
    };
    const struct {
        const char* shape;
        std::string text;
        bool nodeId;
    } cases[] = {
        {"a hash string longer than the record", replaced(info, "4 cc33", "2147483647 cc33"), false},
        {"a record class version above the program's", ArchiveTokens::withToken(info, 4, "100"), false},
        {"an id class version above the program's", ArchiveTokens::withToken(id, 7, "100"), true},
        {"an id of a class id no writer gave", ArchiveTokens::withToken(id, 3, "218"), true},
        // Found by fuzzing: the parent's own parent names the parent while it
        // is still being read, and the read fails after; the failed read
        // destroyed the parent the back-reference still held (use after free).
        {"a parent naming itself before its read fails",
         "22 serialization::archive 18 1 2\n0 0 1 0\n1 0\n\n1 0\n2 -1 0 1 ive 18 1 2\n"
         "0 0 1 - 0 0 1 0 1 1 1 1700000000000 1 4 cc33 1 1 1 180000000 0 0\n",
         false},
    };
    for (const auto& c : cases) {
        if (c.nodeId) {
            EXPECT_THROW(NodeID::parseArchiveString(c.text), boost::archive::archive_exception) << c.shape << "\n" << c.text;
        } else {
            EXPECT_THROW(checkedReadersReadInfo(c.text), boost::archive::archive_exception) << c.shape << "\n" << c.text;
        }
    }
}
