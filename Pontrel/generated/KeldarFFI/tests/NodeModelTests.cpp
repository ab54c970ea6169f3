// The node model across the C interface: identities made, written out,
// parsed back, hashed and compared; a node's identity crossing as a copy of
// its own; a node's policy crossing from the core's const object.

#include "Pontrel/generated/KeldarFFI/tests/InterfaceTestSupport.h"

#include "Keldar/Data/Node.h"
#include "Keldar/Data/NodeID.h"
#include "Keldar/Server/tests/TestServer.h"
#include "Keldar/ServerModelImpl/SecurityPolicy.h"
#include "TestSupport/Core/CoreLogCapture.h"

#include <gtest/gtest.h>

namespace ffi = KeldarFFI;

namespace {

using KeldarFFITest::taken;

// An identity for channel node 42 and a node made from it, as boxes that each test gets fresh. The
// destructor deletes what the fields hold at that moment, so a test that deletes a box early must
// also reset its field.
struct NodeFixture {
    NodeFixture()
    {
        // The identity comes first because the node is made from it.
        id = ffi::NodeID_makeChannelNodeID(42);
        node = ffi::Node_make(id, "Kündigung.pdf", "");
    }
    ~NodeFixture()
    {
        ffi::Node_delete(node);
        ffi::NodeID_delete(id);
    }
    ffi::NodeIDPtr* id;
    ffi::NodePtr* node;
};

} // namespace

TEST(KeldarFFINodeID, AnIdentityWrittenOutParsesBackEqualWithItsHash)
{
    ffi::NodeIDPtr* id = ffi::NodeID_makeChannelNodeID(42);
    // Differs from the first identity only in its value, so the comparisons below depend on the
    // number and not on the kind of node.
    ffi::NodeIDPtr* other = ffi::NodeID_makeChannelNodeID(43);
    ASSERT_NE(id, nullptr);
    EXPECT_TRUE(ffi::NodeID_isChannelNode(id));
    EXPECT_TRUE(ffi::NodeID_isContentNode(id));
    EXPECT_FALSE(ffi::NodeID_isBrowseRoot(id));
    EXPECT_EQ(ffi::NodeID_getValue(id), 42);

    const auto fileName = taken(ffi::NodeID_fileName(id));
    ASSERT_TRUE(fileName);
    // The file name has to carry both the kind of node and its value, since the parsed identity is
    // built from that text alone.
    ffi::NodeIDPtr* parsed = ffi::NodeID_constructFromFileNameString(fileName->c_str());
    ASSERT_NE(parsed, nullptr);
    EXPECT_TRUE(ffi::NodeID_equals(parsed, id));
    EXPECT_FALSE(ffi::NodeID_equals(parsed, other));
    EXPECT_EQ(taken(ffi::NodeID_toString(parsed)), taken(ffi::NodeID_toString(id)));
    EXPECT_EQ(ffi::NodeID_getHashCode(parsed), ffi::NodeID_getHashCode(id));
    EXPECT_NE(ffi::NodeID_getHashCode(other), ffi::NodeID_getHashCode(id));
    // The hash is the one node events and per-object subscriptions share.
    EXPECT_EQ(static_cast<std::uint64_t>(ffi::NodeID_getHashCode(id)),
              KeldarFFITest::objectIn<NodeID>(id)->getHashCode());

    // Through its class and through its model type, the same identity.
    ffi::NodeClassPtr* nodeClass = ffi::NodeID_getClass(id);
    ASSERT_NE(nodeClass, nullptr);
    EXPECT_EQ(taken(ffi::NodeClass_getModelName(nodeClass)), taken(ffi::NodeID_getModelType(id)));
    ffi::NodeIDPtr* fromClass = ffi::NodeID_make(nodeClass, 42);
    // Held in a variable because the C function takes a bare pointer into the string, which must
    // stay alive during the call.
    const auto modelType = taken(ffi::NodeID_getModelType(id));
    ffi::NodeIDPtr* fromType = ffi::NodeID_make2(modelType->c_str(), 42);
    EXPECT_TRUE(ffi::NodeID_equals(fromClass, id));
    EXPECT_TRUE(ffi::NodeID_equals(fromType, id));

    // The temporary string lasts until the end of the full expression, so its pointer is valid for
    // the whole parse.
    ffi::NodeIDPtr* archived = ffi::NodeID_parseArchiveString(taken(ffi::NodeID_archiveToString(id))->c_str());
    EXPECT_TRUE(ffi::NodeID_equals(archived, id));

    // Class and identity boxes are deleted alike; the strings were already freed by taken.
    for (SomePtr* box : {archived, fromType, fromClass, nodeClass, parsed, other, id}) {
        ffi::NodeID_delete(box);
    }
}

TEST(KeldarFFINode, ItsIdentityCrossesAsACopyThatOutlivesTheNode)
{
    NodeFixture f;
    ASSERT_NE(f.node, nullptr);
    EXPECT_EQ(taken(ffi::Node_getTitle(f.node)), "Kündigung.pdf");
    ffi::NodeIDPtr* shared = ffi::Node_getIDPtr(f.node);
    ffi::NodeIDPtr* copy = ffi::Node_getID(f.node);
    ASSERT_NE(copy, nullptr);
    EXPECT_TRUE(ffi::NodeID_equals(copy, f.id));
    // Equal in value but at another address: getID hands out an identity of its own, while
    // getIDPtr gives the one it is compared with here.
    EXPECT_NE(KeldarFFITest::objectIn<void>(copy), KeldarFFITest::objectIn<void>(shared));
    ffi::NodeID_delete(shared);

    ffi::Node_delete(f.node);
    // The fixture's destructor deletes this field again, so without the reset the same box would
    // be deleted twice.
    f.node = nullptr;
    EXPECT_EQ(taken(ffi::NodeID_toString(copy)), taken(ffi::NodeID_toString(f.id)));
    ffi::NodeID_delete(copy);
}

TEST(KeldarFFINode, AReferenceArgumentHoldingNoObjectFailsWithOneLine)
{
    NodeFixture f;
    // A box on the stack that holds no object. It must not be given to a delete function, as it
    // was not allocated.
    SomePtr empty{};
    VelmorTest::CoreLogCapture capture;
    // The failure doesn't cross the C interface as an exception: the caller gets false, and the
    // log line is what tells it from a real "no child".
    EXPECT_FALSE(ffi::Node_hasChild(f.node, &empty));
    EXPECT_EQ(capture.matching("Unexpected Exception calling hasChild").size(), 1u);
}

TEST(KeldarFFINode, ThePolicyOfAChannelNodeDecidesItsWritableFlag)
{
    NodeFixture f;
    // Without a server there is no policy: the default answers.
    EXPECT_EQ(ffi::Node_getPolicy(f.node), nullptr);
    // With no policy the second argument is handed straight back, so both values are tried.
    EXPECT_TRUE(ffi::Node_getWritable2(f.node, true));
    EXPECT_FALSE(ffi::Node_getWritable2(f.node, false));

    const auto server = boost::make_shared<VelmorTest::TestServer>();
    const auto policy = SecurityPolicy::make();
    policy->setAllowTwoWaySync(true);
    policy->setAllowEmail(true);
    server->securityPolicy = policy;
    // The box stores an untyped pointer that is later cast back without adjustment, so the test
    // server is converted to Server first. Boxed as its own class, it could be read at the wrong
    // address if the base does not sit at the start of the object.
    SomePtr* serverBox = KeldarFFITest::boxOf(boost::shared_ptr<Server>(server));
    ffi::Node_setServerPtr(f.node, serverBox);

    ffi::NodePolicyPtr* nodePolicy = ffi::Node_getPolicy(f.node);
    ASSERT_NE(nodePolicy, nullptr);
    const bool twoWay = ffi::NodePolicy_getAllowTwoWaySync(nodePolicy);
    // Both defaults are tried against one policy. Whatever twoWay is, one of them differs from it,
    // so the matching answer must come from the policy and not from the argument.
    EXPECT_EQ(ffi::Node_getWritable2(f.node, true), twoWay);
    EXPECT_EQ(ffi::Node_getWritable2(f.node, false), twoWay);
    EXPECT_EQ(ffi::NodePolicy_getAllowEmail(nodePolicy), ffi::Node_isCanEmail(f.node));
    ffi::NodePolicy_delete(nodePolicy);
    ffi::Server_delete(serverBox);
}
