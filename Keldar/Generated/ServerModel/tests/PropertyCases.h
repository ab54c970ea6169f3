#pragma once
// The per-property checks of the generated records. generate.py writes one
// case per property of the schema (PropertyCases.cpp in the build tree) from
// these templates; PropertyCaseTests.cpp runs them all. Each case checks, on
// the record's base over a fresh object:
//   roundTrip - set, get and has agree and the key holds the wire form (a
//               setter that must throw throws and changes nothing);
//   mistyped  - a value of another JSON type gives the getter's default;
//   null      - a null value makes has false and gives the default.

#include "Keldar/JSON/JsonValue.h"
#include "Keldar/JSON/JsonWrapper.h"

#include <gtest/gtest.h>

#include <boost/make_shared.hpp>

#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

namespace VelmorTest {

struct PropertyCase {
    std::string name; // "Record.Property"
    std::function<void()> roundTrip;
    std::function<void()> mistyped;
    std::function<void()> null;
};

const std::vector<PropertyCase>& serverModelPropertyCases();

namespace property_detail {

template <class R>
boost::shared_ptr<R> recordWith(const std::string& key, const JsonValue& value)
{
    JsonObject object;
    object[key] = value;
    return boost::make_shared<R>(JsonWrapper::make(object));
}

template <class R>
JsonValue stored(const R& record, const std::string& key)
{
    const JsonObject object = record.getRawObjectCopy();
    const auto it = object.find(key);
    return it == object.end() ? JsonValue() : it->second;
}

template <class R, class Get, class Has>
std::function<void()> nullCheck(std::string key, Get get, Has has, std::function<bool(const R&)> isDefault)
{
    return [=] {
        auto record = recordWith<R>(key, nullptr);
        EXPECT_FALSE(((*record).*has)());
        EXPECT_TRUE(isDefault(*record));
    };
}

template <class R>
std::function<void()> mistypedCheck(std::string key, JsonValue value, std::function<bool(const R&)> isDefault)
{
    return [=] { EXPECT_TRUE(isDefault(*recordWith<R>(key, value))); };
}

// Calls the setter, which must throw runtime_error with the message, and
// checks the record is as it was.
template <class R, class F>
void expectRefusedSetter(R& record, F set, const std::string& message)
{
    const std::string before = record.toString();
    try {
        set();
        ADD_FAILURE() << "the setter did not throw";
    } catch (const std::runtime_error& e) {
        EXPECT_EQ(std::string(e.what()), message);
    }
    EXPECT_EQ(record.toString(), before);
}

} // namespace property_detail

// string, bool, int64, double.
template <class R, class T, class SetArg>
PropertyCase scalarCase(std::string name, std::string key, T (R::*get)() const, void (R::*set)(SetArg),
                        bool (R::*has)() const, T sample, JsonValue mistyped)
{
    using namespace property_detail;
    const std::function<bool(const R&)> isDefault = [get](const R& r) { return (r.*get)() == T(); };
    return {std::move(name),
            [=] {
                auto record = boost::make_shared<R>(JsonWrapper::make());
                EXPECT_FALSE(((*record).*has)());
                ((*record).*set)(sample);
                EXPECT_EQ(((*record).*get)(), sample);
                EXPECT_TRUE(((*record).*has)());
                EXPECT_EQ(stored(*record, key), JsonValue(sample));
            },
            mistypedCheck<R>(key, mistyped, isDefault), nullCheck<R>(key, get, has, isDefault)};
}

template <class R>
PropertyCase dateCase(std::string name, std::string key, JsonWrapper::TimePoint (R::*get)() const,
                      void (R::*set)(const JsonWrapper::TimePoint&), bool (R::*has)() const)
{
    using namespace property_detail;
    const std::function<bool(const R&)> isDefault
        = [get](const R& r) { return (r.*get)() == JsonWrapper::TimePoint(); };
    return {std::move(name),
            [=] {
                auto record = recordWith<R>(key, "2001-02-03T04:05:06.000Z");
                EXPECT_TRUE(((*record).*has)());
                EXPECT_EQ(std::chrono::duration_cast<std::chrono::seconds>(((*record).*get)().time_since_epoch())
                              .count(),
                          981173106);
                expectRefusedSetter(*record, [&] { ((*record).*set)(JsonWrapper::TimePoint()); }, "Not implemented");
            },
            mistypedCheck<R>(key, 5, isDefault), nullCheck<R>(key, get, has, isDefault)};
}

template <class R, class E>
PropertyCase enumCase(std::string name, std::string key, E (R::*get)() const, void (R::*set)(E),
                      bool (R::*has)() const, E sample, std::string wire)
{
    using namespace property_detail;
    const std::function<bool(const R&)> isDefault = [get](const R& r) { return (r.*get)() == E(0); };
    return {std::move(name),
            [=] {
                auto record = boost::make_shared<R>(JsonWrapper::make());
                ((*record).*set)(sample);
                EXPECT_EQ(((*record).*get)(), sample);
                EXPECT_TRUE(((*record).*has)());
                EXPECT_EQ(stored(*record, key), JsonValue(wire));
                ((*record).*set)(E(0));
                EXPECT_EQ(stored(*record, key), JsonValue(""));
                EXPECT_EQ(((*record).*get)(), E(0));
            },
            mistypedCheck<R>(key, 7, isDefault), nullCheck<R>(key, get, has, isDefault)};
}

// An object property of record type Q, or an untyped one (Q = JsonWrapper):
// the getter is a view of the nested object, the setter stores a copy and
// an empty pointer removes the key.
template <class R, class Q>
PropertyCase recordCase(std::string name, std::string key, boost::shared_ptr<Q> (R::*get)() const,
                        void (R::*set)(const boost::shared_ptr<Q>&), bool (R::*has)() const)
{
    using namespace property_detail;
    const std::function<bool(const R&)> isDefault = [get](const R& r) { return !(r.*get)(); };
    return {std::move(name),
            [=] {
                auto record = boost::make_shared<R>(JsonWrapper::make());
                auto value = boost::make_shared<Q>(JsonWrapper::make(R"({"probe": 1})"));
                ((*record).*set)(value);
                value->setInt64_t("probe", 2); // a copy was stored
                EXPECT_TRUE(((*record).*has)());
                auto view = ((*record).*get)();
                ASSERT_TRUE(view);
                EXPECT_EQ(view->getInt64_t("probe"), 1);
                view->setInt64_t("probe", 3); // the getter's record is a view
                EXPECT_EQ(stored(*record, key)["probe"], JsonValue(3));
                ((*record).*set)(boost::shared_ptr<Q>());
                EXPECT_FALSE(record->hasKey(key));
            },
            mistypedCheck<R>(key, "text", isDefault), nullCheck<R>(key, get, has, isDefault)};
}

template <class R, class Q>
PropertyCase recordArrayCase(std::string name, std::string key,
                             std::vector<boost::shared_ptr<Q>> (R::*get)() const,
                             void (R::*set)(const std::vector<boost::shared_ptr<Q>>&), bool (R::*has)() const)
{
    using namespace property_detail;
    const std::function<bool(const R&)> isDefault = [get](const R& r) { return (r.*get)().empty(); };
    return {std::move(name),
            [=] {
                auto record = boost::make_shared<R>(JsonWrapper::make());
                ((*record).*set)({boost::make_shared<Q>(JsonWrapper::make(R"({"n": 1})")),
                                  boost::make_shared<Q>(JsonWrapper::make(R"({"n": 2})"))});
                EXPECT_TRUE(((*record).*has)());
                auto elements = ((*record).*get)();
                ASSERT_EQ(elements.size(), 2u);
                EXPECT_EQ(elements[0]->getInt64_t("n"), 1);
                EXPECT_EQ(elements[1]->getInt64_t("n"), 2);
                elements[0]->setInt64_t("n", 9); // elements are copies
                EXPECT_EQ(stored(*record, key)[0]["n"], JsonValue(1));
            },
            mistypedCheck<R>(key, JsonValue::object(), isDefault),
            nullCheck<R>(key, get, has, isDefault)};
}

// Arrays of plain values are read-only: the setter always throws.
template <class R, class T>
PropertyCase plainArrayCase(std::string name, std::string key, std::vector<T> (R::*get)() const,
                            void (R::*set)(const std::vector<T>&), bool (R::*has)() const, JsonValue sample,
                            std::vector<T> expected)
{
    using namespace property_detail;
    const std::function<bool(const R&)> isDefault = [get](const R& r) { return (r.*get)().empty(); };
    return {std::move(name),
            [=] {
                auto record = recordWith<R>(key, sample);
                EXPECT_TRUE(((*record).*has)());
                EXPECT_EQ(((*record).*get)(), expected);
                expectRefusedSetter(*record, [&] { ((*record).*set)(expected); }, "Method not implemented");
            },
            mistypedCheck<R>(key, "text", isDefault), nullCheck<R>(key, get, has, isDefault)};
}

} // namespace VelmorTest
