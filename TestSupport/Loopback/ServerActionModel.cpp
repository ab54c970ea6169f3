/*
 * Runs delete, create, rename, move and copy requests against an in-memory tree of nodes keyed by
 * id, and answers with a JSON report of what changed. The handler works in a fixed order under the
 * State's mutex: wait while replies are held, use up one scripted fault if there is one, parse the
 * body, apply the action, add the extra changes. It then unlocks, tells the listener and answers.
 * Tests build and read the same tree through methods that lock the same mutex.
 */
#include "TestSupport/Loopback/ServerActionModel.h"

#include "TestSupport/Loopback/HeldReplies.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <map>
#include <mutex>

namespace VelmorTest {

namespace {

// The tree is linked both ways: a node names its parent and the parent lists the child, so a
// change of place must touch both. Parent 0 means the top, which has no child list of its own.
struct ActionModelNode {
    std::string name;
    std::int64_t parent = 0;
    bool folder = false;
    std::vector<std::int64_t> children;
};

// One scripted answer for one request. The handler tests noAnswer first, then dropped, then a
// non-empty refusalCode; with none of them set, status and warning make the reply.
struct ActionModelFault {
    int status = 200;
    std::string warning;
    std::string refusalCode;
    std::string refusalMessage;
    bool noAnswer = false;
    bool dropped = false;
};

struct ActionModelRefusal {
    std::string code;
    std::string message;
};

} // namespace

// Shared by the model and its route handler. The methods here take no lock, so the caller holds
// the mutex.
struct ServerActionModel::State {
    mutable std::mutex mutex;
    std::map<std::int64_t, ActionModelNode> nodes;
    // Ids for nodes made by createFolder and copy count up from here. A test's own ids should stay
    // below, since add() replaces a node whose id is already in the map.
    std::int64_t nextId = 900000;
    std::vector<ActionModelFault> faults;
    HeldReplies held;
    nlohmann::json extraChanges = nlohmann::json::array();
    nlohmann::json extraNodes = nlohmann::json::object();
    std::function<void()> changeListener;

    // The parent must be in the tree before its children: operator[] would otherwise make a
    // nameless non-folder entry for it, and adding the parent later would replace that entry and
    // its child list.
    void add(std::int64_t id, const std::string& name, std::int64_t parent, bool folder)
    {
        nodes[id] = ActionModelNode{name, parent, folder, {}};
        if (parent != 0) {
            nodes[parent].children.push_back(id);
        }
    }

    // Scans the whole map for nodes under this parent, so it also works for the top, which has no
    // child list. The except id is left out, so that a node does not clash with itself.
    bool nameTaken(std::int64_t parent, const std::string& name, std::int64_t except = 0) const
    {
        for (const auto& [id, node] : nodes) {
            if (id != except && node.parent == parent && node.name == name)
                return true;
        }
        return false;
    }

    // Takes the id out of its parent's list but leaves the node's own parent field as it was; the
    // caller then erases the node or gives it a new parent. The id must exist, because operator[]
    // would create it.
    void detach(std::int64_t id)
    {
        const std::int64_t parent = nodes[id].parent;
        if (parent != 0) {
            auto& siblings = nodes[parent].children;
            siblings.erase(std::remove(siblings.begin(), siblings.end(), id), siblings.end());
        }
    }

    // Erases the children, then the node. The id stays in its parent's child list, so delete calls
    // detach first, while the parent can still be read from the node.
    void eraseTree(std::int64_t id)
    {
        const std::vector<std::int64_t> children = nodes[id].children;
        for (std::int64_t child : children)
            eraseTree(child);
        nodes.erase(id);
    }

    // The copy gets a new id before its children are copied below it. The given name applies to
    // the top node alone; descendants keep theirs. With nextId at 900000, copying folder 10 with
    // child 11 gives 900000 and, under it, 900001.
    std::int64_t copyTree(std::int64_t id, std::int64_t parent, const std::string& name)
    {
        const ActionModelNode source = nodes.at(id);
        const std::int64_t copy = nextId++;
        add(copy, name, parent, source.folder);
        for (std::int64_t child : source.children)
            copyTree(child, copy, nodes.at(child).name);
        return copy;
    }

    nlohmann::json record(std::int64_t id) const
    {
        const ActionModelNode& node = nodes.at(id);
        nlohmann::json json{{"id", id}, {"name", node.name}, {"nodeType", node.folder ? "FOLDER" : "FILE"}};
        // A top-level node has no "parentId" member, rather than one of 0.
        if (node.parent != 0)
            json["parentId"] = node.parent;
        return json;
    }
};

namespace {

Reply actionModelAnswer(bool success, const std::string& code, const std::string& message,
                        const nlohmann::json& changes, const nlohmann::json& nodes)
{
    // A refusal goes out with status 200 too; "success" and "resultCode" in the body tell it from
    // an applied action.
    nlohmann::json body{{"success", success},
                        {"result",
                         {{"resultCode", code}, {"message", message}, {"nodeChanges", changes}, {"nodes", nodes}}}};
    return Reply::text(200, body.dump(), {{"Content-Type", "application/json"}});
}

nlohmann::json actionModelChange(const std::string& type, std::int64_t id, const std::string& handleType)
{
    return nlohmann::json{{"entityChangeType", type}, {"handle", {{"id", id}, {"type", handleType}}}};
}

// Applies one action to the tree; a refusal leaves the caller to drop it.
std::optional<ActionModelRefusal> actionModelApply(ServerActionModel::State& state, const nlohmann::json& action,
                                                   nlohmann::json& changes, nlohmann::json& records)
{
    const std::string type = action.value("actionType", "");
    const nlohmann::json entities = action.value("entities", nlohmann::json::array());
    std::vector<std::int64_t> ids;
    std::string handleType = "ChannelNode";
    // The ids are all looked up before anything changes, so one unknown id refuses the whole
    // action. An entity without an "id" is looked up as 0.
    for (const nlohmann::json& entity : entities) {
        const std::int64_t id = entity.value("id", std::int64_t{0});
        if (!state.nodes.count(id))
            return ActionModelRefusal{"NotFound", "No node " + std::to_string(id)};
        ids.push_back(id);
        // An entity without a type takes over the one before it, and the last value goes into
        // every change reported. Types "A" and then "B" report all handles, parents included, as
        // "B".
        handleType = entity.value("type", handleType);
    }
    if (ids.empty())
        return ActionModelRefusal{"InvalidInput", "No entities"};
    // Stays 0 when no destination was sent, which move and copy refuse below; the other actions do
    // not use it.
    std::int64_t newParent = 0;
    if (action.contains("newParent")) {
        newParent = action["newParent"].value("id", std::int64_t{0});
        if (!state.nodes.count(newParent))
            return ActionModelRefusal{"NotFound", "No node " + std::to_string(newParent)};
    }
    const std::string newName = action.value("newName", "");
    const auto changed = [&](const std::string& kind, std::int64_t id) {
        changes.push_back(actionModelChange(kind, id, handleType));
    };
    // Reads the node as it is now, so it is called after the change. The keys are ids as text,
    // because JSON object keys are strings.
    const auto written = [&](std::int64_t id) { records[std::to_string(id)] = state.record(id); };

    if (type == "delete") {
        for (std::int64_t id : ids) {
            if (!state.nodes.count(id))
                continue; // went with an ancestor deleted before it
            // Read before the node is erased. Deleting 11 from folder 10 reports "delete" 11, then
            // "childrenchanged" 10; a top-level node reports the delete alone.
            const std::int64_t parent = state.nodes[id].parent;
            state.detach(id);
            state.eraseTree(id);
            changed("delete", id);
            if (parent != 0 && state.nodes.count(parent))
                changed("childrenchanged", parent);
        }
    } else if (type == "createFolder") {
        // The first entity is the parent of the new folder. Further ids were checked for existence
        // but are not used, and rename treats them the same way.
        if (newName.empty())
            return ActionModelRefusal{"InvalidInput", "No name"};
        if (state.nameTaken(ids[0], newName))
            return ActionModelRefusal{"AlreadyExists", newName + " exists"};
        const std::int64_t id = state.nextId++;
        state.add(id, newName, ids[0], true);
        changed("add", id);
        written(id);
        changed("childrenchanged", ids[0]);
    } else if (type == "rename") {
        const std::int64_t id = ids[0];
        if (newName.empty())
            return ActionModelRefusal{"InvalidInput", "No name"};
        // The node itself is left out, so renaming it to its present name succeeds and reports an
        // update.
        if (state.nameTaken(state.nodes[id].parent, newName, id))
            return ActionModelRefusal{"AlreadyExists", newName + " exists"};
        state.nodes[id].name = newName;
        changed("update", id);
        written(id);
    } else if (type == "move" || type == "copy") {
        if (newParent == 0)
            return ActionModelRefusal{"InvalidInput", "No destination"};
        // Names are checked for all ids before the first is moved or copied, so a clash found here
        // on the last one leaves the others in place. A move leaves out the node itself, so it may
        // go to the folder it is already in; a copy into its own folder needs a new name.
        for (std::int64_t id : ids) {
            const std::string name = (type == "copy" && !newName.empty()) ? newName : state.nodes[id].name;
            if (state.nameTaken(newParent, name, type == "move" ? id : 0))
                return ActionModelRefusal{"AlreadyExists", name + " exists"};
        }
        for (std::int64_t id : ids) {
            if (type == "move") {
                // Kept for the report before the parent is overwritten. Moving 11 from 10 to 20
                // reports "update" 11, "childrenchanged" 10 and, once after the loop,
                // "childrenchanged" 20.
                const std::int64_t oldParent = state.nodes[id].parent;
                state.detach(id);
                state.nodes[id].parent = newParent;
                state.nodes[newParent].children.push_back(id);
                changed("update", id);
                written(id);
                if (oldParent != 0)
                    changed("childrenchanged", oldParent);
            } else {
                const std::string name = newName.empty() ? state.nodes[id].name : newName;
                const std::int64_t copy = state.copyTree(id, newParent, name);
                // Only the top of a copied tree is reported and recorded; its descendants get new
                // ids but no entry.
                changed("add", copy);
                written(copy);
            }
        }
        changed("childrenchanged", newParent);
    } else {
        return ActionModelRefusal{"NotSupported", "Unsupported action " + type};
    }
    return std::nullopt;
}

} // namespace

ServerActionModel::ServerActionModel(LoopbackServer& server, const DeviceApiModel& sessions)
    : state_(std::make_shared<State>())
{
    // The route holds the state, not the model: the server may outlive it.
    std::weak_ptr<State> weak = state_;
    server.route("POST", PerformActionPath, sessions.requireSession([weak](const RecordedRequest& request) {
        // This pointer keeps the State and its mutex alive until the handler returns, even if the
        // model is destroyed while the request waits.
        const auto state = weak.lock();
        if (!state)
            return Reply::text(503, "Service Unavailable");
        // A unique_lock, because waitWhileHeld takes it and it is unlocked early for the listener.
        // The wait comes before the faults are read, so a fault scripted while a request is held
        // applies to that request.
        std::unique_lock<std::mutex> lock(state->mutex);
        state->held.waitWhileHeld(lock);
        if (!state->faults.empty()) {
            const ActionModelFault fault = state->faults.front();
            // Each fault serves one request, oldest first. The request's body is not looked at and
            // the tree stays as it is.
            state->faults.erase(state->faults.begin());
            if (fault.noAnswer) {
                Reply silent;
                silent.neverAnswer = true;
                return silent;
            }
            if (fault.dropped) {
                Reply dropped;
                dropped.closeWithoutAnswer = true;
                return dropped;
            }
            if (!fault.refusalCode.empty())
                return actionModelAnswer(false, fault.refusalCode, fault.refusalMessage, nlohmann::json::array(),
                                         nlohmann::json::object());
            return Reply::text(fault.status, "Scripted failure", {{"Warning", fault.warning}});
        }
        // With exceptions off, malformed text gives a discarded value; that is not an object, so
        // it is refused as InvalidInput.
        nlohmann::json body = nlohmann::json::parse(request.body, nullptr, false);
        if (!body.is_object() || !body.contains("action") || !body["action"].is_object())
            return actionModelAnswer(false, "InvalidInput", "No action", nlohmann::json::array(),
                                     nlohmann::json::object());
        nlohmann::json changes = nlohmann::json::array();
        nlohmann::json records = nlohmann::json::object();
        // Applied to a copy so that a refusal half-way changes nothing.
        std::map<std::int64_t, ActionModelNode> before = state->nodes;
        const std::int64_t nextBefore = state->nextId;
        // Works on the live tree under the lock. On a refusal the saved nodes and id counter are
        // put back, so a refused action uses up no id.
        if (const auto refusal = actionModelApply(*state, body["action"], changes, records)) {
            state->nodes = std::move(before);
            state->nextId = nextBefore;
            return actionModelAnswer(false, refusal->code, refusal->message, nlohmann::json::array(),
                                     nlohmann::json::object());
        }
        for (const nlohmann::json& extra : state->extraChanges)
            changes.push_back(extra);
        // update() overwrites equal keys, so an extra record wins over the action's own record for
        // the same id.
        records.update(state->extraNodes);
        // The listener may read the tree: outside the lock, before the
        // answer lets the client list the changed folders again.
        const std::function<void()> listener = state->changeListener;
        // A listener that calls childrenOf would deadlock on the non-recursive mutex if it were
        // still locked. The changes and records are locals, so they can be used after this.
        lock.unlock();
        if (listener)
            listener();
        return actionModelAnswer(true, "Success", "", changes, records);
    }));
}

ServerActionModel::~ServerActionModel()
{
    // A handler still waiting would otherwise block the server's I/O thread with no model left to
    // release it.
    release();
}

void ServerActionModel::setChangeListener(std::function<void()> listener)
{
    std::lock_guard<std::mutex> lock(state_->mutex);
    state_->changeListener = std::move(listener);
}

void ServerActionModel::addFolder(std::int64_t id, const std::string& name, std::int64_t parent)
{
    std::lock_guard<std::mutex> lock(state_->mutex);
    state_->add(id, name, parent, true);
}

void ServerActionModel::addDocument(std::int64_t id, const std::string& name, std::int64_t parent)
{
    std::lock_guard<std::mutex> lock(state_->mutex);
    state_->add(id, name, parent, false);
}

bool ServerActionModel::has(std::int64_t id) const
{
    std::lock_guard<std::mutex> lock(state_->mutex);
    return state_->nodes.count(id) != 0;
}

std::optional<std::string> ServerActionModel::nameOf(std::int64_t id) const
{
    std::lock_guard<std::mutex> lock(state_->mutex);
    const auto found = state_->nodes.find(id);
    return found == state_->nodes.end() ? std::nullopt : std::optional<std::string>(found->second.name);
}

// Gives 0 for a node at the top and nullopt for an id that is not in the tree.
std::optional<std::int64_t> ServerActionModel::parentOf(std::int64_t id) const
{
    std::lock_guard<std::mutex> lock(state_->mutex);
    const auto found = state_->nodes.find(id);
    return found == state_->nodes.end() ? std::nullopt : std::optional<std::int64_t>(found->second.parent);
}

std::optional<bool> ServerActionModel::isFolder(std::int64_t id) const
{
    std::lock_guard<std::mutex> lock(state_->mutex);
    const auto found = state_->nodes.find(id);
    return found == state_->nodes.end() ? std::nullopt : std::optional<bool>(found->second.folder);
}

// An unknown id and a node without children both give an empty list; has() tells them apart. A
// move appends, so a node moved within its own folder becomes the last.
std::vector<std::int64_t> ServerActionModel::childrenOf(std::int64_t id) const
{
    std::lock_guard<std::mutex> lock(state_->mutex);
    const auto found = state_->nodes.find(id);
    return found == state_->nodes.end() ? std::vector<std::int64_t>() : found->second.children;
}

// The code must not be empty: the handler would take the fault for a status one and send its
// default 200.
void ServerActionModel::scriptRefusal(const std::string& resultCode, const std::string& message)
{
    std::lock_guard<std::mutex> lock(state_->mutex);
    ActionModelFault fault;
    fault.refusalCode = resultCode;
    fault.refusalMessage = message;
    state_->faults.push_back(fault);
}

void ServerActionModel::scriptStatus(int status, const std::string& warning)
{
    std::lock_guard<std::mutex> lock(state_->mutex);
    ActionModelFault fault;
    fault.status = status;
    fault.warning = warning;
    state_->faults.push_back(fault);
}

void ServerActionModel::scriptNoAnswer()
{
    std::lock_guard<std::mutex> lock(state_->mutex);
    ActionModelFault fault;
    fault.noAnswer = true;
    state_->faults.push_back(fault);
}

void ServerActionModel::scriptDropped()
{
    std::lock_guard<std::mutex> lock(state_->mutex);
    ActionModelFault fault;
    fault.dropped = true;
    state_->faults.push_back(fault);
}

void ServerActionModel::hold()
{
    std::lock_guard<std::mutex> lock(state_->mutex);
    state_->held.hold();
}

void ServerActionModel::release()
{
    state_->held.release(state_->mutex);
}

bool ServerActionModel::waitingHeld() const
{
    std::lock_guard<std::mutex> lock(state_->mutex);
    return state_->held.waiting();
}

void ServerActionModel::addExtraChanges(std::vector<std::string> changes, std::string nodesObject)
{
    std::lock_guard<std::mutex> lock(state_->mutex);
    for (const std::string& change : changes)
        state_->extraChanges.push_back(nlohmann::json::parse(change));
    // Replaces the records of an earlier call, while the changes above add up over calls. The text
    // must be a JSON object, as the handler merges it with update().
    state_->extraNodes = nlohmann::json::parse(nodesObject);
}

} // namespace VelmorTest
