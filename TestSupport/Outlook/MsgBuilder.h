#pragma once
// MsgBuilder: Outlook message files for tests, fuzz seeds and benchmarks, on
// top of CompoundFileWriter. A message, its recipients, attachments and
// attached messages are objects that hold property streams
// ("__substg1.0_<id><type>") in 8-bit, UTF-16 or binary form, fixed-size
// entries of their property stream, and sub-storages (named properties, say),
// all written in the order they were added.

#include "TestSupport/Outlook/CompoundFileWriter.h"

#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <vector>

namespace VelmorTest {

class MsgBuilder {
public:
    enum class Kind { message, nestedMessage, recipient, attachment, storage };

    class Object {
    public:
        // 001E: the bytes as given (not checked to be UTF-8).
        Object& string8(std::uint16_t id, const std::string& bytes);
        // 001F: the UTF-8 text written as UTF-16LE.
        Object& unicode(std::uint16_t id, const std::string& text);
        Object& binary(std::uint16_t id, Halvik::ByteArray data);
        // 0003 as a stream of its own.
        Object& int32(std::uint16_t id, std::int32_t value);
        // Any stream by its full name.
        Object& stream(const std::string& name, Halvik::ByteArray data);
        // A 16-byte entry of the object's property stream.
        Object& fixed(std::uint16_t type, std::uint16_t id, std::uint64_t value);
        // Whether the object has a property stream (on by default, except
        // for plain storages).
        Object& withPropertyStream(bool on);

        Object& recipient();
        Object& attachment();
        // The message inside an attachment (the storage __substg1.0_3701000D).
        Object& embeddedMessage();
        // Any storage by its full name; its streams belong to this object.
        Object& storage(const std::string& name);

    private:
        friend class MsgBuilder;
        struct Item {
            std::string name;
            Halvik::ByteArray data;
            Object* child = nullptr;
        };
        Object(MsgBuilder& owner, Kind kind);
        Object& add(Kind kind, const std::string& name);

        MsgBuilder& owner_;
        Kind kind_;
        bool propertyStream_;
        std::vector<Item> items_;
        Halvik::ByteArray entries_;
        int recipients_ = 0;
        int attachments_ = 0;
    };

    explicit MsgBuilder(int sectorSize = 512);
    MsgBuilder(const MsgBuilder&) = delete;
    MsgBuilder& operator=(const MsgBuilder&) = delete;

    Object& message() { return *objects_.front(); }
    // Layout options and, after build(), the layout and the fault helpers.
    CompoundFileWriter& writer() { return writer_; }
    Halvik::ByteArray build();

    // The stream name of a property: "__substg1.0_" and eight hex digits.
    static std::string propertyName(std::uint16_t id, std::uint16_t type);
    // The entry id the last build gave a stream or storage, by the path of
    // names below the root ("__attach_version1.0_#00000000/__substg1.0_37010102");
    // -1 when none.
    int entryId(const std::string& path) const;

private:
    void emit(Object& object, int storage, const std::string& path);

    CompoundFileWriter writer_;
    std::deque<std::unique_ptr<Object>> objects_;
    std::vector<std::pair<std::string, int>> ids_;
};

} // namespace VelmorTest
