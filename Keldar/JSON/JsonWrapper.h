#pragma once
// JsonWrapper: one JSON object with typed access by key, parsing, rendering,
// and saving to and loading from a file through LocalStorage.
//
// Several wrappers may share one object (the copy constructor, the
// shared-pointer constructors, getRawObjectPtr, views); the object lives as
// long as its last sharer. A typed read never fails on a missing or mistyped
// key: it gives the type's default and a DEBUG line on "JsonWrapper"; there
// is no conversion between JSON types.
//
// Threads: when isThreadSafe() answers true (JsonBackedModelObject), every
// operation holds a recursive mutex for its whole call, and propertySet runs
// under it. The mutex goes with the object: wrappers made from a wrapper
// (the copy and wrapper constructors, views, and records built over those)
// use the same one, so records sharing one object exclude each other. A
// plain JsonWrapper, views included, takes no lock and belongs to one thread
// at a time. What leaves an operation (the raw object, its pointer) is not
// protected afterwards, nor is a wrapper made from that pointer.
//
// Views: getSubObject returns a wrapper over the nested object in place.
// It keeps the whole document alive, and when the member is replaced or
// erased through a wrapper the view keeps working on the detached old
// member (see JsonViewRegistry).

#include "Keldar/JSON/JsonValue.h"
#include "Keldar/Security/KeyType.h"
#include "Ostrum/Time.h"

#include <boost/enable_shared_from_this.hpp>
#include <boost/filesystem/path.hpp>
#include <boost/optional.hpp>
#include <boost/shared_ptr.hpp>

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

class JsonWrapper : public virtual boost::enable_shared_from_this<JsonWrapper> {
public:
    // A date member read from its ISO-8601 text; the epoch means no date.
    using TimePoint = Time::UTCTimePoint;
    using Ptr = boost::shared_ptr<JsonWrapper>;

    JsonWrapper();                                          // new empty object
    explicit JsonWrapper(const JsonObject& object);         // deep copy
    explicit JsonWrapper(JsonObject&& object);              // takes the object over
    explicit JsonWrapper(const JsonValue& value);           // deep copy; a non-object throws
    explicit JsonWrapper(const boost::shared_ptr<JsonObject>& object); // shares it
    JsonWrapper(const JsonWrapper& other);                  // shares other's object
    explicit JsonWrapper(const boost::shared_ptr<JsonWrapper>& other); // shares; null fails the null check
    explicit JsonWrapper(const std::string& text);          // parses; never throws (logs, empty object)
    explicit JsonWrapper(const char* text);
    JsonWrapper& operator=(const JsonWrapper&) = delete;

    static Ptr make();
    static Ptr make(const JsonObject& object);
    static Ptr make(const JsonValue& value);
    static Ptr make(const boost::shared_ptr<JsonWrapper>& other);
    static Ptr make(const std::string& text);
    static Ptr make(const char* text);
    // The text's object, or an empty pointer when the text does not parse
    // (silently) or its top level is not an object (WARN).
    static Ptr parse(const std::string& text);
    Ptr clone() const; // new wrapper over a deep copy

    virtual ~JsonWrapper();

    virtual bool hasKey(const std::string& key) const;  // present and not null
    virtual bool removeKey(const std::string& key);     // erases when hasKey; a null member stays
    virtual std::vector<std::string> keyset() const;    // ascending byte order
    virtual int valueType(const std::string& key) const; // JsonMapping type number; 6 when absent
    virtual JsonObject getRawObjectCopy() const;
    // Not for replacing members a view may use: see replaceObject.
    virtual JsonObject& getRawObject() const;
    virtual boost::shared_ptr<JsonObject> getRawObjectPtr() const;
    // Every member at once; views of the old members keep working on them,
    // as when one member is replaced.
    void replaceObject(JsonObject object);
    virtual std::string toString() const; // pretty-printed, raw UTF-8, key order
    // The nested object under the key, created empty when absent; a present
    // member that is not an object throws. The pointer is not the caller's.
    virtual JsonObject* getOrCreateRawSubObject(const std::string& key);
    virtual std::string getString(const std::string& key) const;
    virtual void setString(const std::string& key, std::string value);
    virtual bool getBool(const std::string& key) const;
    virtual void setBool(const std::string& key, bool value);
    virtual int64_t getInt64_t(const std::string& key) const;
    virtual void setInt64_t(const std::string& key, int64_t value);
    virtual TimePoint getJsonDate(const std::string& key) const;
    virtual void setJsonDate(const std::string& key, const TimePoint& value); // always throws
    virtual double getDouble(const std::string& key) const;
    virtual void setDouble(const std::string& key, double value);
    virtual Ptr getSubObject(const std::string& key) const; // a view in place; empty when not an object
    virtual void setSubObject(const std::string& key, const Ptr& value); // a copy; empty erases
    virtual std::vector<Ptr> getArrayOfObjects(const std::string& key) const; // copies
    virtual void setArrayOfObjects(const std::string& key, const std::vector<Ptr>& values);
    // Writes the document to a temporary file beside the path and renames it
    // over the path. Failures throw; the file at the path is then untouched.
    virtual void save(const boost::filesystem::path& path, Zyr::Crypto::KeyType keyType) const;
    // Replaces the object with the file's first value. Never throws: true when
    // the document was replaced; false, with the document unchanged, when the
    // file is missing, unreadable, holds no value, or its value is not an object.
    virtual bool load(const boost::filesystem::path& path, Zyr::Crypto::KeyType keyType);
    virtual void propertySet(const std::string& key); // after each typed set, under the lock
    virtual bool isThreadSafe() const;
    virtual bool checkKeyType(const std::string& key, int type) const;

    std::vector<std::string> getKeys() const;  // from a copy made under the lock
    std::vector<Ptr> getValueWrappers() const; // copies of the object-valued members
    Ptr getHandle();                           // throws boost::bad_weak_ptr when not owned

    // Typed reads that tell whether the value was there. Types: std::string,
    // long long, long, bool, double, JsonArray, TimePoint (an ISO-8601 string).
    bool read(const std::string& key, std::string& out) const;
    bool read(const std::string& key, long long& out) const;
    bool read(const std::string& key, long& out) const;
    bool read(const std::string& key, bool& out) const;
    bool read(const std::string& key, double& out) const;
    bool read(const std::string& key, JsonArray& out) const;
    bool read(const std::string& key, TimePoint& out) const;

    template <typename T>
    T read(const std::string& key) const
    {
        T value{};
        read(key, value);
        return value;
    }

    // A missing or null member returns false without a log line.
    template <typename T>
    bool read(const std::string& key, boost::optional<T>& out) const
    {
        Guard guard(*this);
        if (!hasKey(key))
            return false;
        T value{};
        if (!read(key, value))
            return false;
        out = std::move(value);
        return true;
    }

protected:
    // Makes the wrapper hold that object from now on, under the lock, so it
    // stops sharing the old one with the wrappers made from it (they keep it).
    void adoptObject(boost::shared_ptr<JsonObject> object);

    // Holds the mutex for the scope when the wrapper is thread-safe.
    class Guard {
    public:
        explicit Guard(const JsonWrapper& wrapper);

    private:
        std::unique_lock<std::recursive_mutex> lock_;
    };

private:
    // A view: shares the object's mutex with the document it came from.
    JsonWrapper(const boost::shared_ptr<JsonObject>& object,
                const boost::shared_ptr<std::recursive_mutex>& mutex);

    const JsonValue* member(const std::string& key) const; // null when absent
    void storeMember(const std::string& key, JsonValue value);
    void setTyped(const std::string& key, JsonValue value); // stores, then propertySet
    template <typename T>
    bool readTyped(const std::string& key, int type, T& out) const;

    boost::shared_ptr<JsonObject> object_;
    const boost::shared_ptr<std::recursive_mutex> mutex_{new std::recursive_mutex};
};

using JsonWrapperPtr = boost::shared_ptr<JsonWrapper>;
