/*
 * Builds a JSON object in object_ through the write overloads and renders it as text with a
 * four-space indent. Ordinary rendering goes through render, which dumps a complete value at once.
 * streamObjectWithArray instead prints braces, commas and line breaks itself, and calls render
 * only for keys, member values and single array elements, which writeNested then shifts to their
 * depth. The hand-made layout has to stay in step with what dump prints, so a change of indent in
 * render must also be made in writeNested and in the streamed literals.
 */
#include "Keldar/JSON/JsonWriter.h"

#include "Ostrum/Time.h"

namespace {

std::string render(const JsonValue& value, bool escapeNonAscii)
{
    // Bytes that are not UTF-8 cannot be JSON text; they become U+FFFD rather
    // than making rendering fail.
    return value.dump(4, ' ', escapeNonAscii, JsonValue::error_handler_t::replace);
}

// A value rendered as it stands `depth` levels down: the pretty form of the
// value alone with each line after the first moved right by that many
// levels. A rendered string never holds a raw line feed, so every one is a
// line break of the form.
void writeNested(std::ostream& out, const std::string& rendered, std::size_t depth)
{
    // At depth 2 the text "{\n    \"a\": 1\n}" keeps its first line, and its second and third
    // lines gain eight spaces. The first line gets none because the caller has already written
    // what precedes it.
    const std::string indent(4 * depth, ' ');
    std::size_t from = 0;
    for (std::size_t at; (at = rendered.find('\n', from)) != std::string::npos; from = at + 1) {
        out.write(rendered.data() + from, static_cast<std::streamsize>(at + 1 - from));
        out << indent;
    }
    out.write(rendered.data() + from, static_cast<std::streamsize>(rendered.size() - from));
}

} // namespace

JsonWriter::JsonWriter() = default;
JsonWriter::~JsonWriter() = default;

void JsonWriter::write(const std::string& key, long long value) { object_[key] = static_cast<int64_t>(value); }
void JsonWriter::write(const std::string& key, bool value) { object_[key] = value; }
void JsonWriter::write(const std::string& key, double value) { object_[key] = value; }
void JsonWriter::write(const std::string& key, const std::string& value) { object_[key] = value; }
// A null pointer is stored as an empty string, not as a JSON null.
void JsonWriter::write(const std::string& key, const char* value) { object_[key] = std::string(value ? value : ""); }
void JsonWriter::write(const std::string& key, const JsonArray& value) { object_[key] = value; }
void JsonWriter::write(const std::string& key, const JsonObject& value) { object_[key] = value; }

void JsonWriter::writeTime(const std::string& key,
                           const std::chrono::time_point<std::chrono::system_clock, std::chrono::microseconds>& time)
{
    object_[key] = static_cast<int64_t>(Time::millisecondsSinceEpoch(time));
}

JsonObject& JsonWriter::getObject() { return object_; }

std::string JsonWriter::getString() const { return objectToString(object_); }

void JsonWriter::writeToStream(std::ostream& out) const { out << render(JsonValue(object_), true); }

std::string JsonWriter::objectToString(const JsonObject& object) { return render(JsonValue(object), false); }

std::string JsonWriter::arrayToString(const JsonArray& array) { return render(JsonValue(array), false); }

void JsonWriter::streamObjectWithArray(std::ostream& out, const JsonObject& members, const std::string& arrayKey,
                                       const std::function<bool(JsonObject&)>& next)
{
    bool firstMember = true;
    const auto startMember = [&](const std::string& key) {
        // The key is rendered as a JSON string, so quotes and control characters in it are escaped
        // as in a full dump.
        out << (firstMember ? "{\n    " : ",\n    ") << render(JsonValue(key), false) << ": ";
        firstMember = false;
    };
    const auto writeArray = [&] {
        startMember(arrayKey);
        JsonObject element;
        bool firstElement = true;
        while (next(element)) {
            out << (firstElement ? "[\n        " : ",\n        ");
            firstElement = false;
            writeNested(out, render(JsonValue(std::move(element)), false), 2);
            // The element was moved from, so it is replaced with a fresh object before next fills
            // it again.
            element = JsonObject();
        }
        out << (firstElement ? "[]" : "\n    ]");
    };
    bool arrayWritten = false;
    for (const auto& [key, value] : members) {
        // The array goes before the first key that does not sort below arrayKey. With members "a"
        // and "c" and arrayKey "b", "a" is written, then the array on reaching "c", then "c".
        if (!arrayWritten && !(key < arrayKey)) {
            writeArray();
            arrayWritten = true;
        }
        // A member already stored under arrayKey gives way to the streamed array, or the key would
        // appear twice.
        if (key == arrayKey) {
            continue;
        }
        startMember(key);
        writeNested(out, render(value, false), 1);
    }
    // This covers an empty object and one whose keys all sort before arrayKey. The array member is
    // thus written in either case, and the opening brace with it.
    if (!arrayWritten) {
        writeArray();
    }
    out << "\n}";
}
