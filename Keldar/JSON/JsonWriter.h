#pragma once
// JsonWriter: builds one JSON object member by member for bodies and files
// composed by hand, and renders JSON the one way the core writes it:
// pretty-printed, members in ascending byte order of their keys, doubles in
// a form that reads back as a double ("51.0"). Text is written as its raw
// UTF-8 bytes, except by writeToStream, which escapes every character
// outside ASCII by its code point; both read back to the same bytes.
//
// A writer is used by one thread at a time; the static functions are safe
// from any thread.

#include "Keldar/JSON/JsonValue.h"

#include <chrono>
#include <concepts>
#include <functional>
#include <ostream>
#include <string>

class JsonWriter {
public:
    JsonWriter();
    virtual ~JsonWriter();

    // Each write replaces any member with the key.
    void write(const std::string& key, long long value);
    template <std::integral T>
        requires(!std::same_as<T, bool> && !std::same_as<T, long long>)
    void write(const std::string& key, T value)
    {
        write(key, static_cast<long long>(value));
    }
    void write(const std::string& key, bool value);
    void write(const std::string& key, double value);
    void write(const std::string& key, const std::string& value);
    void write(const std::string& key, const char* value);
    void write(const std::string& key, const JsonArray& value);
    void write(const std::string& key, const JsonObject& value);
    // Milliseconds since 1970-01-01 UTC, as an integer.
    template <typename Duration>
    void write(const std::string& key, const std::chrono::time_point<std::chrono::system_clock, Duration>& time)
    {
        writeTime(key, std::chrono::time_point_cast<std::chrono::microseconds>(time));
    }

    JsonObject& getObject(); // the live object, for edits the write forms do not cover
    std::string getString() const;
    void writeToStream(std::ostream& out) const;

    static std::string objectToString(const JsonObject& object);
    static std::string arrayToString(const JsonArray& array);
    // Writes what objectToString gives for the members with `arrayKey` set
    // to the array of the objects that `next` yields one by one (until it
    // answers false), without the array ever standing whole in memory.
    static void streamObjectWithArray(std::ostream& out, const JsonObject& members, const std::string& arrayKey,
                                      const std::function<bool(JsonObject&)>& next);

private:
    void writeTime(const std::string& key,
                   const std::chrono::time_point<std::chrono::system_clock, std::chrono::microseconds>& time);

    JsonObject object_;
};
