#pragma once
// A real data store in a scratch data home whose node index is the real
// NodeIndexImpl over the encrypted index (seeded keys, encryption on), with
// doubles for the other components and a settable clock for the child-list
// stamps. Channel nodes are made in the server's JSON form, their names
// sent as stored token streams.

#include "Keldar/Data/DataStoreImpl.h"
#include "Keldar/Data/Node.h"
#include "Keldar/Data/NodeSource/NodeIndexImpl.h"
#include "Keldar/Data/NodeSource/SearchFactory.h"
#include "Keldar/Data/NodeSource/tests/IndexTestSupport.h"
#include "Keldar/Data/tests/DataStoreDoubles.h"
#include "Keldar/JSON/JsonWrapper.h"
#include "Keldar/tests/TestApplication.h"
#include "Ostrum/Task/WorkQueue.h"
#include "TestSupport/TestSupport.h"

#include <boost/algorithm/string/case_conv.hpp>
#include <boost/make_shared.hpp>
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace VelmorTest {

// What a server sends for one channel node, as far as the index cares.
struct ChannelNodeSpec {
    int64_t id = 0;
    std::optional<int64_t> parent;
    bool folder = false;
    std::string name;
    int64_t order = 0;
    int64_t thread = 1;
    std::optional<int64_t> left;
    std::optional<int64_t> right;
    std::string path;
    // Sent as the stored token stream of the name, after the name's words.
    std::vector<std::string> words;
};

// The stored token stream of the words, lower-cased as the server sends it.
inline std::string storedTokens(const std::vector<std::string>& words)
{
    std::string tokens;
    std::size_t offset = 0;
    for (const std::string& word : words) {
        tokens += fmt::format("{0}{1}:{2}:{3}:1", tokens.empty() ? "" : " ", boost::algorithm::to_lower_copy(word),
                              offset, offset + word.size());
        offset += word.size() + 1;
    }
    return tokens;
}

class NodeIndexStoreTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ::setenv("XDG_DATA_HOME", (folder_ / "data").c_str(), 1);
        useKeys(1);
        TestApplication::instance().setServer(FakeServer::withDeviceEncryption(true));
        DataStoreImpl::Makers makers = doubleMakers(journal);
        makers.nodeIndex = [this](const DataStorePtr& store) {
            return boost::make_shared<NodeIndexImpl>(store, [this] { return now(); });
        };
        DataStoreImpl::setMakers(makers);
    }
    void TearDown() override
    {
        close();
        DataStoreImpl::setMakers(DataStoreImpl::defaultMakers());
        TestApplication::instance().setServer({});
        TestApplication::instance().setKeyList({});
    }

    // The production search factory in place of its double, for the stores
    // opened from now on.
    static void useRealSearchFactory()
    {
        DataStoreImpl::Makers makers = DataStoreImpl::getMakers();
        makers.searchFactory = [](const DataStorePtr& store) { return boost::make_shared<SearchFactory>(store); };
        DataStoreImpl::setMakers(makers);
    }

    static void useKeys(unsigned seed)
    {
        TestApplication::instance().setKeyList(boost::make_shared<SeededKeyList>(seed));
    }

    // A new data store over the same folder, initialised; the application's
    // current one.
    void open()
    {
        close();
        store = boost::make_shared<DataStoreImpl>(server, "5e7a1d", boost::signals2::connection());
        server->dataStore = store;
        store->init();
        TestApplication::instance().setDataStore(store);
    }
    void close()
    {
        if (!store) {
            return;
        }
        TestApplication::instance().setDataStore({});
        store->shutdown();
        server->dataStore.reset();
        store.reset();
    }

    boost::shared_ptr<NodeIndexImpl> index() const
    {
        return boost::dynamic_pointer_cast<NodeIndexImpl>(store->getNodeIndex());
    }
    boost::filesystem::path indexPath() const { return DataStoreImpl::getBasePath("5e7a1d") / "NodeIndex"; }

    NodePtr makeNode(const ChannelNodeSpec& spec, bool formInstance = false) const
    {
        std::vector<std::string> words;
        for (std::size_t begin = 0; begin < spec.name.size();) {
            const std::size_t end = std::min(spec.name.find(' ', begin), spec.name.size());
            words.push_back(spec.name.substr(begin, end - begin));
            begin = end + 1;
        }
        words.insert(words.end(), spec.words.begin(), spec.words.end());
        std::string json = fmt::format(R"({{"name": "{0}", "analyzedName": "{1}", "nodeType": "{2}", "nodeOrder": {3},
            "nsthread": {4}, "channelPath": "{5}")",
                                       spec.name, storedTokens(words), spec.folder ? "FOLDER" : "FILE", spec.order,
                                       spec.thread, spec.path);
        if (spec.parent) {
            json += fmt::format(R"(, "channelParent": {0})", *spec.parent);
        }
        if (spec.left && spec.right) {
            json += fmt::format(R"(, "nsleft": {0}, "nsright": {1})", *spec.left, *spec.right);
        }
        json += "}";
        const NodeIDPtr id
            = formInstance ? NodeID::makeFormInstanceNodeID(spec.id) : NodeID::makeChannelNodeID(spec.id);
        return boost::make_shared<Node>(*id, JsonWrapper(json), server);
    }

    // Through the index-update queue (five threads), in Idle mode or with
    // the commit left to the caller as a sync run does; waits for every
    // write.
    void writeAll(const std::vector<NodePtr>& nodes, bool committedByCaller = false)
    {
        std::atomic<std::size_t> written{0};
        const boost::shared_ptr<NodeIndexImpl> target = index();
        for (const NodePtr& node : nodes) {
            WorkQueue::sharedInstance().performIndexUpdate([&written, target, node, committedByCaller] {
                if (committedByCaller) {
                    target->writeNodeCommittedByCaller(node);
                } else {
                    target->writeNode(node, NodeIndex::NoMetadataMerge(), false);
                }
                ++written;
            });
        }
        ASSERT_TRUE(waitUntil([&] { return written.load() == nodes.size(); }, std::chrono::minutes(5)));
    }

    // Posts a marker behind everything posted to the main worker queue so
    // far and waits for it.
    static void drainMainWorkerQueue()
    {
        std::atomic<bool> reached{false};
        WorkQueue::sharedInstance().performOnMainWorkerThread([&reached] { reached = true; });
        ASSERT_TRUE(waitUntil([&] { return reached.load(); }, std::chrono::minutes(1)));
    }

    static std::set<std::string> textsOf(const NodeIDListPtr& ids)
    {
        std::set<std::string> texts;
        for (const NodeIDPtr& id : *ids) {
            texts.insert(id->toString());
        }
        return texts;
    }

    // The stamp clock: the real steady clock until a test sets a time.
    Time::SteadyTimePoint now() const
    {
        const int64_t fixed = fixedNanos.load();
        return fixed == 0 ? Time::currentSteadyTime() : Time::SteadyTimePoint(std::chrono::nanoseconds(fixed));
    }
    std::atomic<int64_t> fixedNanos{0};

    TempDir folder_;
    DataStoreJournalPtr journal = boost::make_shared<DataStoreJournal>();
    boost::shared_ptr<TestServer> server = boost::make_shared<TestServer>();
    boost::shared_ptr<DataStoreImpl> store;
};

} // namespace VelmorTest
