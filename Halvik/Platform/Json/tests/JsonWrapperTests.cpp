/*
 * Pins down how each typed getter answers for each kind of JSON value, what the setters store, and
 * how the wrapper behaves when it is re-entered or shared between threads. The stored kind is
 * checked through json(), since several getters answer alike for different kinds. Recording
 * derives from JsonWrapper to observe the change callback.
 */
#include "Halvik/Platform/Json/JsonWrapper.h"

#include <gtest/gtest.h>

#include <limits>
#include <thread>
#include <vector>

using namespace Halvik;

namespace {
using OptD = std::optional<double>;
using OptI = std::optional<std::int64_t>;
using OptB = std::optional<bool>;
using OptS = std::optional<std::string>;
constexpr auto none = std::nullopt;
} // namespace

TEST(JsonWrapper, ConversionTable)
{
    // One stored value with the answer expected from each getter. The rows 3.5 and true separate
    // the two integer getters: getInt64 gives 3 and 1, while getInt gives absent for both. 4.0
    // passes getInt because nothing is lost.
    struct Row {
        JsonValue value;
        OptS string;
        OptD dbl;
        OptI int64;
        OptI integer;
        OptB boolean;
    };
    const Row rows[] = {
        // value           getString  getDouble  getInt64  getInt  getBool
        {"5", "5", none, none, none, none},
        {3, none, 3.0, 3, 3, none},
        {3.5, none, 3.5, 3, none, none},
        {-3.9, none, -3.9, -3, none, none},
        {4.0, none, 4.0, 4, 4, none},
        {1, none, 1.0, 1, 1, true},
        {0, none, 0.0, 0, 0, false},
        {2, none, 2.0, 2, 2, none},
        {1.0, none, 1.0, 1, 1, true},
        {true, none, 1.0, 1, none, true},
        {false, none, 0.0, 0, none, false},
        {nullptr, none, none, none, none, none},
        {JsonArray{1}, none, none, none, none, none},
        {JsonObject{{"a", 1}}, none, none, none, none, none},
        {std::numeric_limits<std::int64_t>::max(), none, 9223372036854775807.0, INT64_MAX, INT64_MAX, none},
        {std::numeric_limits<std::uint64_t>::max(), none, none, none, none, none},
    };
    // A new wrapper for each row keeps the rows independent, and the dumped value in the message
    // tells which row failed.
    for (const auto& row : rows) {
        JsonWrapper w(JsonObject{{"k", row.value}});
        const auto label = row.value.dump();
        EXPECT_EQ(w.getString("k"), row.string) << label;
        EXPECT_EQ(w.getDouble("k"), row.dbl) << label;
        EXPECT_EQ(w.getInt64("k"), row.int64) << label;
        EXPECT_EQ(w.getInt("k"), row.integer) << label;
        EXPECT_EQ(w.getBool("k"), row.boolean) << label;
        // Arrays and objects need no column of their own, as the value's kind already decides
        // whether an answer is due.
        EXPECT_EQ(w.getArray("k").has_value(), row.value.is_array()) << label;
        EXPECT_EQ(w.getObject("k").has_value(), row.value.is_object()) << label;
    }
    JsonWrapper empty;
    EXPECT_EQ(empty.getString("missing"), none);
    EXPECT_EQ(empty.getDouble("missing"), none);
}

TEST(JsonWrapper, SettersStoreTheirKindAndAbsentRemoves)
{
    JsonWrapper w;
    w.setDouble("d", 51.0);
    w.setInt64("i", 51);
    w.setInt("n", 7);
    w.setBool("b", true);
    w.setString("s", "text");
    // getDouble would answer 51 for a stored integer too, so only the raw kind shows that 51.0 was
    // kept as a floating number.
    EXPECT_TRUE(w.json().at("d").is_number_float());
    EXPECT_TRUE(w.json().at("i").is_number_integer());
    EXPECT_TRUE(w.json().at("n").is_number_integer());
    EXPECT_TRUE(w.json().at("b").is_boolean());
    EXPECT_EQ(w.getString("s"), "text");
    w.setString("s", none);
    EXPECT_EQ(w.getString("s"), none);
    // getString also gives absent for a stored null, so the count is what proves that the key
    // itself is gone.
    EXPECT_EQ(w.json().count("s"), 0u);
}

namespace {
// Notes each reported key and what a read gives at that moment, which shows that the new value is
// already stored when the callback runs.
class Recording : public JsonWrapper {
public:
    void valueWasChanged(const std::string& key) override
    {
        changed.push_back(key);
        // Calling back in while the monitor is held must not deadlock.
        seen.push_back(getString(key).value_or("<absent>"));
    }
    std::vector<std::string> changed;
    std::vector<std::string> seen;
};
} // namespace

TEST(JsonWrapper, EverySetReportsTheChangedKey)
{
    Recording r;
    r.setString("a", "1");
    r.setInt("b", 2);
    r.setString("a", none);
    EXPECT_EQ(r.changed, (std::vector<std::string>{"a", "b", "a"}));
    // The second entry is absent because "b" holds the integer 2, which is no text. The third is
    // absent because "a" was just removed.
    EXPECT_EQ(r.seen, (std::vector<std::string>{"1", "<absent>", "<absent>"}));
}

TEST(JsonWrapper, ConcurrentSetsKeepEveryKey)
{
    JsonWrapper w;
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        // The wrapper is shared by reference, but t is copied because the loop changes it while
        // the threads run. With t in the key, 4 threads of 100 sets write 400 distinct keys.
        threads.emplace_back([&w, t] {
            for (int i = 0; i < 100; ++i) {
                w.setInt64("k" + std::to_string(t) + "_" + std::to_string(i), i);
                (void)w.getInt64("k0_0");
            }
        });
    }
    // All threads must have ended before json() is read below, since that accessor takes no lock.
    for (auto& t : threads) {
        t.join();
    }
    EXPECT_EQ(w.json().size(), 400u);
}
