#pragma once
// SyncAckModel: the change journals of the devices and the acknowledgement
// endpoint, served by a LoopbackServer for the sessions of a DeviceApiModel.
// Each device (a user's device, as its login named it) has a journal of its
// own, one line per change sent to it (node id, change type, sync time,
// acknowledged). POST "/device/sync/acknowledge" needs a live session and
// "application/json" (else 415); a body that is not
// {"nodeAcknowledgements": [...]} answers 400. Each acknowledgement marks
// the lines of its node, change type and sync time in the journal of the
// session's device acknowledged; "acknowledgementType" "FULL" first resets
// that journal, and no other, to one unacknowledged "add" per node of the
// device's synced libraries, at the time of the node's latest change in the
// journal (0 for a node it had no line of). Acknowledging is idempotent: a batch
// sent twice marks the same lines.
//
// Faults: scripted statuses, one per post from then on, answered without
// touching the journal (0: the connection closes without an answer; -1: it
// stays open and nothing is ever answered, as a hung server). Any
// thread may call; the handler runs on the server's I/O thread.

#include "TestSupport/Loopback/DeviceApiModel.h"
#include "TestSupport/Loopback/LoopbackServer.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace VelmorTest {

class SyncAckModel {
public:
    static constexpr const char* Path = "/device/sync/acknowledge";

    struct Change {
        std::int64_t node = 0;
        std::string changeType;
        std::int64_t syncTime = 0;
        bool acknowledged = false;

        bool operator==(const Change& other) const
        {
            return node == other.node && changeType == other.changeType && syncTime == other.syncTime
                   && acknowledged == other.acknowledged;
        }
    };

    using Device = DeviceApiModel::Device;

    SyncAckModel(LoopbackServer& server, const DeviceApiModel& api);
    SyncAckModel(const SyncAckModel&) = delete;
    SyncAckModel& operator=(const SyncAckModel&) = delete;

    // A change the server sent to the device, not yet acknowledged.
    void addChange(const Device& device, std::int64_t node, const std::string& changeType, std::int64_t syncTime);
    // The nodes of the device's synced libraries, for a full acknowledgement.
    void setSyncedNodes(const Device& device, std::vector<std::int64_t> nodes);
    void scriptStatuses(std::vector<int> statuses);

    // The device's journal; empty for a device the server knows nothing of.
    std::vector<Change> journal(const Device& device) const;
    // The bodies of every post received, also refused ones.
    std::vector<std::string> bodies() const;
    // The content types the posts carried.
    std::vector<std::string> contentTypes() const;

    struct State;

private:
    std::shared_ptr<State> state_;
};

} // namespace VelmorTest
