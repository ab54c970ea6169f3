#pragma once
// A node source for tests: a titled node for each identity it was given,
// or the very node it was handed, nothing for the others. Register it for
// the classes a test names. Any thread may call it.

#include "Keldar/Data/Node.h"
#include "Keldar/Data/NodeSource/NodeSource.h"
#include "Ostrum/Component.h"

#include <boost/make_shared.hpp>

#include <map>
#include <mutex>
#include <string>

namespace VelmorTest {

class TitledNodes : public NodeSource, public Zyr::Component {
public:
    NodePtr getNode(const NodeID& id) override
    {
        std::lock_guard<std::mutex> lock(mutex_);
        const auto held = nodes_.find(id.toString());
        if (held != nodes_.end()) {
            return held->second;
        }
        const auto found = titles_.find(id.toString());
        return found == titles_.end() ? NodePtr() : boost::make_shared<Node>(id, found->second);
    }
    void add(const NodeID& id, const std::string& title)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        titles_[id.toString()] = title;
    }
    // Served as it is, so the test's later changes to it show.
    void put(const NodePtr& node)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        nodes_[node->getID().toString()] = node;
    }

private:
    std::mutex mutex_;
    std::map<std::string, std::string> titles_;
    std::map<std::string, NodePtr> nodes_;
};

} // namespace VelmorTest
