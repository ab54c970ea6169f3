#pragma once
// A node item whose answers a test gives, for unit tests of the location
// choosers: its children are counted before they are made, as the bridge
// reports a folder from the server's browse count, and made when the test
// says so, then announced to the item's delegate on the main loop, as the
// bridge delivers.

#include "Pontrel/ModelExtensions/NodeItem.h"

#include "Halvik/Async/MainRunLoop.h"

#include <memory>
#include <string>
#include <vector>

namespace VelmorTest {

class ScriptedNodeItem : public Pontrel::NodeItem {
public:
    struct Facts {
        std::string name;
        std::int64_t count = 0;
        bool folder = true;
        bool library = false;
        bool writable = true;
        bool file = false;
        bool libraryRoot = false;
    };

    ScriptedNodeItem(ConstructionKey key, std::shared_ptr<Pontrel::NodeID> id, std::shared_ptr<NodeItem> parent,
                     Facts facts)
        : NodeItem(key, std::move(id), std::move(parent)), facts_(std::move(facts))
    {
    }

    static std::shared_ptr<ScriptedNodeItem> make(Facts facts, const std::shared_ptr<NodeItem>& parent = nullptr)
    {
        auto item = construct<ScriptedNodeItem>(nullptr, parent, std::move(facts));
        made().push_back(item);
        return item;
    }

    // A child holds its parent and the parent its children: a test's end
    // drops every list made, so the items go.
    static void releaseAll()
    {
        std::vector<std::weak_ptr<ScriptedNodeItem>> items;
        items.swap(made());
        for (const auto& weak : items) {
            if (const auto item = weak.lock()) {
                item->made_.clear();
            }
        }
    }

    std::int64_t numberOfChildren() override { return facts_.count; }
    std::shared_ptr<NodeItem> childAtIndex(std::int64_t index) override
    {
        return index >= 0 && index < static_cast<std::int64_t>(made_.size()) ? made_[static_cast<std::size_t>(index)]
                                                                              : nullptr;
    }
    std::string displayName() override { return facts_.name; }
    std::string supplementaryTextNoSize() override { return {}; }
    bool isFolder() override { return facts_.folder; }
    bool isLibrary() const override { return facts_.library; }
    bool isWritable() override { return facts_.writable; }
    bool isFile() override { return facts_.file; }
    bool isLibraryRoot() const override { return facts_.libraryRoot; }
    bool equals(const std::shared_ptr<const NodeItem>& other) const override { return other.get() == this; }

    // The count the server reports, made children or not.
    void setCount(std::int64_t count) { facts_.count = count; }

    // The children made before anyone looks (the count follows them).
    void setChildren(List children)
    {
        made_ = std::move(children);
        facts_.count = static_cast<std::int64_t>(made_.size());
    }

    // The children made now and announced.
    void makeChildren(List children)
    {
        setChildren(std::move(children));
        Halvik::MainRunLoop::shared().post(
            [self = std::static_pointer_cast<ScriptedNodeItem>(shared_from_this())] {
                if (const auto delegate = self->getWeakDelegate()) {
                    delegate->childrenUpdated(self);
                }
            });
    }

private:
    static std::vector<std::weak_ptr<ScriptedNodeItem>>& made()
    {
        static std::vector<std::weak_ptr<ScriptedNodeItem>> items;
        return items;
    }

    Facts facts_;
    List made_;
};

} // namespace VelmorTest
