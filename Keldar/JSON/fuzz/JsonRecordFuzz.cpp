// JsonWrapper::make on a server reply, then the server model's records
// read from it as the client reads them: a change-list page with its
// changes and handles, a node record, a login reply.
#include "Keldar/JSON/fuzz/JsonRecordSeeds.h"
#include "TestSupport/Fuzz/FuzzTarget.h"

#include <stdexcept>

// The seeds go in unchanged because the target below takes the whole input as JSON text, with no
// leading control byte.
std::vector<std::string> velmorFuzzSeeds()
{
    return jsonRecordSeeds();
}

namespace {

// A member of another type than the record says is refused with
// std::runtime_error ("value type is ... not ..."), which the request's
// handler reports; anything else escaping is a fault.
template <class F>
void jsonFuzzRead(F&& read)
{
    try {
        read();
    } catch (const std::runtime_error&) {
    }
}

// Each getter has its own jsonFuzzRead, so a refused member does not keep the getters after it
// from running.
void jsonFuzzReadNode(const ServerModel::NodeDTO& node)
{
    jsonFuzzRead([&] { node.getAnalyzedName(); });
    jsonFuzzRead([&] { node.getBinaryLastModifiedTime(); });
    jsonFuzzRead([&] { node.getBrowseType(); });
    jsonFuzzRead([&] { node.getCanEmail(); });
    jsonFuzzRead([&] { node.getChannelId(); });
    jsonFuzzRead([&] { node.getChannelPath(); });
    jsonFuzzRead([&] { node.getContentType(); });
    jsonFuzzRead([&] { node.getId(); });
    jsonFuzzRead([&] { node.getLatestFileHash(); });
    jsonFuzzRead([&] { node.getLibrary(); });
    jsonFuzzRead([&] {
        // The metadata pointer can be empty, and only a present object is rendered.
        if (const auto metadata = node.getMetadata()) {
            metadata->toString();
        }
    });
    jsonFuzzRead([&] { node.getName(); });
    jsonFuzzRead([&] { node.getNodeType(); });
    jsonFuzzRead([&] { node.getNsleft(); });
    jsonFuzzRead([&] { node.getNsright(); });
    jsonFuzzRead([&] { node.getNsthread(); });
    jsonFuzzRead([&] { node.getNumberOfChildren(); });
    jsonFuzzRead([&] { node.getSize(); });
    jsonFuzzRead([&] { node.getSyncTime(); });
    jsonFuzzRead([&] { node.getWritable(); });
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace ServerModel;
    // Text that does not parse still gives a wrapper, over an empty object, so the reads below run
    // for such input too and meet missing members.
    const JsonWrapperPtr wrapper = JsonWrapper::make(VelmorFuzz::text(data, size));
    // Rendering and listing keys depend on no member's type, so they run outside jsonFuzzRead and
    // an exception of any kind from them ends the run as a fault.
    wrapper->toString();
    wrapper->keyset();
    // Each key is read as every type in turn, so for a given member at least some of these reads
    // meet a value of another type.
    for (const std::string& key : wrapper->getKeys()) {
        jsonFuzzRead([&] { wrapper->getString(key); });
        jsonFuzzRead([&] { wrapper->getInt64_t(key); });
        jsonFuzzRead([&] { wrapper->getDouble(key); });
        jsonFuzzRead([&] { wrapper->getBool(key); });
        jsonFuzzRead([&] { wrapper->getJsonDate(key); });
        jsonFuzzRead([&] { wrapper->getArrayOfObjects(key); });
        jsonFuzzRead([&] { wrapper->getSubObject(key); });
    }

    // The same document is read as a page, a node and a login reply, whatever it resembles. A node
    // seed therefore also tests how the page and login records cope with members that are absent.
    const SyncResponsePtr page = SyncResponse::make(wrapper);
    jsonFuzzRead([&] { page->isFinished(); });
    jsonFuzzRead([&] { page->getRemainingItems(); });
    jsonFuzzRead([&] { page->getSyncListCreationTime(); });
    jsonFuzzRead([&] { page->getTotalDownloadSize(); });
    // The outer call covers getNodeChanges itself and the walk over its result. The inner calls
    // catch refusals getter by getter, so one bad change does not end the loop before the next.
    jsonFuzzRead([&] {
        for (const auto& change : page->getNodeChanges()) {
            jsonFuzzRead([&] { change->getBinaryDownloadSize(); });
            jsonFuzzRead([&] { change->getEntityChangeType(); });
            jsonFuzzRead([&] {
                // A change may come without a handle. The outer jsonFuzzRead takes a refusal from
                // getHandle, the two inner ones take those from the handle's own members.
                if (const auto handle = change->getHandle()) {
                    jsonFuzzRead([&] { handle->getId(); });
                    jsonFuzzRead([&] { handle->getType(); });
                }
            });
        }
    });
    // The pointer returned by make is a temporary that lives until the full call ends, so the
    // reference stays valid throughout jsonFuzzReadNode.
    jsonFuzzReadNode(*NodeDTO::make(wrapper));

    const LoginResponsePtr login = LoginResponse::make(wrapper);
    jsonFuzzRead([&] { login->getCurrentUser(); });
    jsonFuzzRead([&] { login->getDatabaseId(); });
    jsonFuzzRead([&] { login->getExpiry(); });
    jsonFuzzRead([&] { login->getGroups(); });
    jsonFuzzRead([&] { login->getLoginStatus(); });
    jsonFuzzRead([&] { login->getServerVersion(); });
    jsonFuzzRead([&] { login->isSuccess(); });
    jsonFuzzRead([&] { login->getTtl(); });
    return 0;
}
