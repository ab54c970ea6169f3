#include "Keldar/JSON/JsonViewRegistry.h"

#include <boost/make_shared.hpp>
#include <boost/weak_ptr.hpp>

#include <atomic>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <vector>

namespace {

struct Anchor;

// Live anchors by the address of the object they view. Never destroyed, so
// views held by static objects can still unregister at exit.
struct Registry {
    std::mutex mutex;
    std::unordered_map<const JsonObject*, boost::weak_ptr<Anchor>> anchors;
    std::atomic<std::size_t> live{0};

    static Registry& get()
    {
        static Registry* registry = new Registry;
        return *registry;
    }
};

// Owner of every view of one nested object.
struct Anchor {
    Anchor(boost::shared_ptr<void> owner, const JsonObject* address)
        : owner(std::move(owner)), address(address)
    {
        ++Registry::get().live;
    }

    ~Anchor()
    {
        Registry& registry = Registry::get();
        {
            std::lock_guard<std::mutex> lock(registry.mutex);
            auto it = registry.anchors.find(address);
            if (it != registry.anchors.end() && it->second.expired())
                registry.anchors.erase(it);
        }
        --registry.live;
        // owner and detached are released after the mutex: freeing them may
        // end other anchors, which take it again.
    }

    boost::shared_ptr<void> owner;         // the document that held the object
    std::shared_ptr<JsonValue> detached;   // set when the object left that document
    const JsonObject* address;
};

template <typename F>
void forEachObject(const JsonValue& root, F&& visit)
{
    std::vector<const JsonValue*> pending{&root};
    while (!pending.empty()) {
        const JsonValue* value = pending.back();
        pending.pop_back();
        if (value->is_object()) {
            visit(&value->get_ref<const JsonObject&>());
            for (const auto& member : value->get_ref<const JsonObject&>())
                pending.push_back(&member.second);
        } else if (value->is_array()) {
            for (const auto& element : value->get_ref<const JsonArray&>())
                pending.push_back(&element);
        }
    }
}

} // namespace

boost::shared_ptr<JsonObject> JsonViewRegistry::makeView(const boost::shared_ptr<JsonObject>& owner,
                                                         JsonObject& nested)
{
    Registry& registry = Registry::get();
    boost::shared_ptr<Anchor> anchor;
    {
        std::lock_guard<std::mutex> lock(registry.mutex);
        boost::weak_ptr<Anchor>& slot = registry.anchors[&nested];
        anchor = slot.lock();
        if (!anchor) {
            anchor = boost::make_shared<Anchor>(owner, &nested);
            slot = anchor;
        }
    }
    return boost::shared_ptr<JsonObject>(anchor, &nested);
}

void JsonViewRegistry::release(JsonValue&& removed)
{
    Registry& registry = Registry::get();
    if (!removed.is_structured() || registry.live.load() == 0)
        return; // nothing can be viewed inside it: freed on return

    std::vector<boost::shared_ptr<Anchor>> users; // released after the mutex
    std::shared_ptr<JsonValue> holder;
    std::vector<std::shared_ptr<JsonValue>> replaced;
    std::vector<boost::shared_ptr<void>> owners;
    {
        std::lock_guard<std::mutex> lock(registry.mutex);
        forEachObject(removed, [&](const JsonObject* object) {
            auto it = registry.anchors.find(object);
            if (it == registry.anchors.end())
                return;
            if (auto anchor = it->second.lock())
                users.push_back(std::move(anchor));
        });
        if (users.empty())
            return;
        // Moving a value keeps its nested objects where they are.
        holder = std::make_shared<JsonValue>(std::move(removed));
        for (const auto& anchor : users) {
            replaced.push_back(std::move(anchor->detached));
            anchor->detached = holder;
            owners.push_back(std::move(anchor->owner)); // the object no longer lives there

        }
    }
}
