// The node-carrying view events: what their accessors hand out, from any
// thread, and how long they keep their nodes.

#include "Keldar/Data/Node.h"
#include "Keldar/Workflow/ViewEvents.h"

#include <boost/make_shared.hpp>
#include <boost/weak_ptr.hpp>
#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace {

// makeChannelNodeID returns a pointer, while Node's constructor is given the ID itself, hence the
// dereference.
NodePtr viewEventNode(std::int64_t id, const std::string& title)
{
    return boost::make_shared<Node>(*NodeID::makeChannelNodeID(id), title);
}

} // namespace

// Runs through all four combinations of present and null, so a missing node must come back as null
// and not affect the other one.
TEST(ViewEvents, NodeSelectionRequiredAnswersItsParentAndSelectionEmptyOnesIncluded)
{
    const NodePtr a = viewEventNode(1, "Board");
    const NodePtr b = viewEventNode(2, "Minutes");
    struct Case {
        NodePtr parent;
        NodePtr selection;
    };
    for (const Case& c : {Case{a, b}, Case{a, nullptr}, Case{nullptr, b}, Case{nullptr, nullptr}}) {
        const ViewEvents::NodeSelectionRequired event(c.parent, c.selection);
        EXPECT_EQ(event.getParent(), c.parent);
        EXPECT_EQ(event.getSelection(), c.selection);
    }
}

TEST(ViewEvents, EachEventKeepsItsNodesWhileOnlyItHoldsThem)
{
    // Weak pointers watch the nodes without keeping them alive, so they can tell when the last
    // real reference goes.
    boost::weak_ptr<Node> tocNode;
    boost::weak_ptr<Node> libraryNode;
    boost::weak_ptr<Node> parent;
    boost::weak_ptr<Node> selection;
    {
        NodePtr node = viewEventNode(3, "Contents");
        tocNode = node;
        // Moving the pointer in leaves the test without a reference of its own; a copy would also
        // raise the use count checked below from 10 to 11.
        const auto toc = boost::make_shared<ViewEvents::TOCCreated>(std::move(node));
        NodePtr forLibrary = viewEventNode(4, "Report");
        libraryNode = forLibrary;
        const auto library = boost::make_shared<ViewEvents::CreateNewLibrary>(std::move(forLibrary));
        NodePtr p = viewEventNode(5, "Folder");
        NodePtr s = viewEventNode(6, "Child");
        parent = p;
        selection = s;
        const auto select = boost::make_shared<ViewEvents::NodeSelectionRequired>(std::move(p), std::move(s));
        EXPECT_FALSE(tocNode.expired() || libraryNode.expired() || parent.expired() || selection.expired());

        // Readers on several threads each get their own reference to the
        // same node.
        std::vector<std::thread> readers;
        // Sized before the threads start, so each one writes its own element and the vector never
        // reallocates under them. 32 readers over four accessors make eight each.
        std::vector<NodePtr> seen(32);
        for (std::size_t i = 0; i < seen.size(); ++i) {
            // The index is captured by value because the loop goes on changing it; everything else
            // outlives the threads, which are joined in this block.
            readers.emplace_back([&, i] {
                switch (i % 4) {
                case 0: seen[i] = toc->getNode(); break;
                case 1: seen[i] = library->getNode(); break;
                case 2: seen[i] = select->getParent(); break;
                default: seen[i] = select->getSelection(); break;
                }
            });
        }
        for (std::thread& reader : readers) {
            reader.join();
        }
        // Steps by four to match the switch on i % 4: elements 0, 4, 8 and so on came from toc,
        // the next ones from library.
        for (std::size_t i = 0; i < seen.size(); i += 4) {
            EXPECT_EQ(seen[i], tocNode.lock());
            EXPECT_EQ(seen[i + 1], libraryNode.lock());
            EXPECT_EQ(seen[i + 2], parent.lock());
            EXPECT_EQ(seen[i + 3], selection.lock());
        }
        // The event's own reference plus the eight handed out.
        EXPECT_EQ(toc->getNode().use_count(), 1 + 8 + 1);
        // Drops the readers' references, so from here the events alone keep the nodes alive.
        seen.clear();
        EXPECT_FALSE(tocNode.expired());
        EXPECT_EQ(toc->getNode()->getTitle(), "Contents");
    }
    // The events ended with the block, and with them the last references.
    EXPECT_TRUE(tocNode.expired());
    EXPECT_TRUE(libraryNode.expired());
    EXPECT_TRUE(parent.expired());
    EXPECT_TRUE(selection.expired());
}
