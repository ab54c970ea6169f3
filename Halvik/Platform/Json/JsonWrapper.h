#pragma once
// Halvik::JsonWrapper: one JSON object read and written member by member
// with fixed conversions. Integers and floating numbers both answer
// getDouble; booleans answer numeric questions as 1 and 0 (getDouble,
// getInt64), and the numbers 1 and 0 answer getBool; getInt only takes
// numbers that are exactly integers. Texts are never read as numbers nor
// numbers as texts; a missing key or another kind gives absent.
//
// Every get and set holds the wrapper's own monitor (recursive), so one
// wrapper may be used from several threads, and valueWasChanged, called by
// every set while the monitor is held, may call back into the wrapper. The
// plain json()/setJson() accessors take no lock. Meant to be derived from.

#include "Halvik/Async/Monitor.h"
#include "Halvik/Platform/Json/JsonTypes.h"

#include <cstdint>
#include <optional>
#include <string>

namespace Halvik {

class JsonWrapper : public HasMonitor {
public:
    JsonWrapper() = default;
    explicit JsonWrapper(JsonObject json) : json_(std::move(json)) {}
    virtual ~JsonWrapper() = default;

    virtual const JsonObject& json() const { return json_; }
    virtual void setJson(JsonObject json) { json_ = std::move(json); }

    virtual std::optional<std::string> getString(const std::string& key) const;
    virtual void setString(const std::string& key, std::optional<std::string> newValue);
    virtual std::optional<double> getDouble(const std::string& key) const;
    virtual void setDouble(const std::string& key, std::optional<double> newValue);
    virtual std::optional<std::int64_t> getInt64(const std::string& key) const;
    virtual void setInt64(const std::string& key, std::optional<std::int64_t> newValue);
    virtual std::optional<std::int64_t> getInt(const std::string& key) const;
    virtual void setInt(const std::string& key, std::optional<std::int64_t> newValue);
    virtual std::optional<bool> getBool(const std::string& key) const;
    virtual void setBool(const std::string& key, std::optional<bool> newValue);
    virtual std::optional<JsonArray> getArray(const std::string& key) const;
    virtual std::optional<JsonObject> getObject(const std::string& key) const;
    // Called after every set (removals included) with the monitor held;
    // does nothing here.
    virtual void valueWasChanged(const std::string& key) {}

private:
    template <class F>
    auto read(const std::string& key, F&& convert) const;
    void write(const std::string& key, std::optional<JsonValue> newValue);

    JsonObject json_;
};

} // namespace Halvik
