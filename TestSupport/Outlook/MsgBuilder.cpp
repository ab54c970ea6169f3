#include "TestSupport/Outlook/MsgBuilder.h"

#include <cstdio>

namespace VelmorTest {

using Halvik::ByteArray;

namespace {

void msgbPut(ByteArray& out, std::uint64_t value, int bytes)
{
    for (int k = 0; k < bytes; ++k)
        out.push_back(std::uint8_t(value >> (8 * k)));
}

std::string msgbHex8(std::uint32_t value)
{
    char text[16];
    std::snprintf(text, sizeof text, "%08X", value);
    return text;
}

} // namespace

MsgBuilder::Object::Object(MsgBuilder& owner, Kind kind)
    : owner_(owner), kind_(kind), propertyStream_(kind != Kind::storage)
{
}

MsgBuilder::Object& MsgBuilder::Object::stream(const std::string& name, ByteArray data)
{
    items_.push_back({name, std::move(data), nullptr});
    return *this;
}

MsgBuilder::Object& MsgBuilder::Object::string8(std::uint16_t id, const std::string& bytes)
{
    return stream(propertyName(id, 0x001E), ByteArray(bytes.begin(), bytes.end()));
}

MsgBuilder::Object& MsgBuilder::Object::unicode(std::uint16_t id, const std::string& text)
{
    return stream(propertyName(id, 0x001F), CompoundFileWriter::utf16LE(text));
}

MsgBuilder::Object& MsgBuilder::Object::binary(std::uint16_t id, ByteArray data)
{
    return stream(propertyName(id, 0x0102), std::move(data));
}

MsgBuilder::Object& MsgBuilder::Object::int32(std::uint16_t id, std::int32_t value)
{
    ByteArray data;
    msgbPut(data, std::uint32_t(value), 4);
    return stream(propertyName(id, 0x0003), std::move(data));
}

MsgBuilder::Object& MsgBuilder::Object::fixed(std::uint16_t type, std::uint16_t id, std::uint64_t value)
{
    msgbPut(entries_, type, 2);
    msgbPut(entries_, id, 2);
    msgbPut(entries_, 6, 4); // readable and writable
    msgbPut(entries_, value, 8);
    return *this;
}

MsgBuilder::Object& MsgBuilder::Object::withPropertyStream(bool on)
{
    propertyStream_ = on;
    return *this;
}

MsgBuilder::Object& MsgBuilder::Object::add(Kind kind, const std::string& name)
{
    owner_.objects_.push_back(std::unique_ptr<Object>(new Object(owner_, kind)));
    Object& child = *owner_.objects_.back();
    items_.push_back({name, {}, &child});
    return child;
}

MsgBuilder::Object& MsgBuilder::Object::recipient()
{
    return add(Kind::recipient, "__recip_version1.0_#" + msgbHex8(std::uint32_t(recipients_++)));
}

MsgBuilder::Object& MsgBuilder::Object::attachment()
{
    return add(Kind::attachment, "__attach_version1.0_#" + msgbHex8(std::uint32_t(attachments_++)));
}

MsgBuilder::Object& MsgBuilder::Object::embeddedMessage()
{
    return add(Kind::nestedMessage, propertyName(0x3701, 0x000D));
}

MsgBuilder::Object& MsgBuilder::Object::storage(const std::string& name)
{
    return add(Kind::storage, name);
}

MsgBuilder::MsgBuilder(int sectorSize) : writer_(sectorSize)
{
    objects_.push_back(std::unique_ptr<Object>(new Object(*this, Kind::message)));
}

std::string MsgBuilder::propertyName(std::uint16_t id, std::uint16_t type)
{
    return "__substg1.0_" + msgbHex8((std::uint32_t(id) << 16) | type);
}

void MsgBuilder::emit(Object& object, int storage, const std::string& path)
{
    if (object.propertyStream_) {
        // The header: reserved, then for a message the next recipient and
        // attachment ids and their counts (and 8 more reserved bytes at the top).
        ByteArray header;
        msgbPut(header, 0, 8);
        if (object.kind_ == Kind::message || object.kind_ == Kind::nestedMessage) {
            msgbPut(header, std::uint32_t(object.recipients_), 4);
            msgbPut(header, std::uint32_t(object.attachments_), 4);
            msgbPut(header, std::uint32_t(object.recipients_), 4);
            msgbPut(header, std::uint32_t(object.attachments_), 4);
            if (object.kind_ == Kind::message)
                msgbPut(header, 0, 8);
        }
        header.insert(header.end(), object.entries_.begin(), object.entries_.end());
        const int id = writer_.addStream(storage, "__properties_version1.0", std::move(header));
        ids_.emplace_back(path + "__properties_version1.0", id);
    }
    for (Object::Item& item : object.items_) {
        if (!item.child) {
            ids_.emplace_back(path + item.name, writer_.addStream(storage, item.name, std::move(item.data)));
            continue;
        }
        const int id = writer_.addStorage(storage, item.name);
        ids_.emplace_back(path + item.name, id);
        emit(*item.child, id, path + item.name + "/");
    }
}

ByteArray MsgBuilder::build()
{
    ids_.clear();
    emit(message(), CompoundFileWriter::rootEntry, "");
    return writer_.build();
}

int MsgBuilder::entryId(const std::string& path) const
{
    for (const auto& [name, id] : ids_) {
        if (name == path)
            return id;
    }
    return -1;
}

} // namespace VelmorTest
