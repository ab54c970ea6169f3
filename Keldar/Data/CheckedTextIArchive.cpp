#include "Keldar/Data/CheckedTextIArchive.h"

#include <boost/archive/impl/archive_serializer_map.ipp>
#include <boost/archive/impl/basic_text_iarchive.ipp>
#include <boost/archive/impl/text_iarchive_impl.ipp>
#include <boost/serialization/void_cast.hpp>

#include <algorithm>
#include <cstddef>
#include <new>

namespace boost::archive {
template class detail::archive_serializer_map<CheckedTextIArchive>;
template class basic_text_iarchive<CheckedTextIArchive>;
template class text_iarchive_impl<CheckedTextIArchive>;
} // namespace boost::archive

namespace {

using boost::archive::archive_exception;
using boost::archive::detail::basic_iserializer;
using boost::archive::detail::basic_pointer_iserializer;

constexpr std::size_t kCheckedArchiveNoClass = static_cast<std::size_t>(-1);
// Strings are read in pieces, so a stated length never allocates more than
// the bytes that are really there (plus one piece).
constexpr std::size_t kCheckedArchiveStringPiece = 64 * 1024;

[[noreturn]] void checkedArchiveRefuse(archive_exception::exception_code code)
{
    throw archive_exception(code);
}

} // namespace

CheckedTextIArchive::CheckedTextIArchive(std::istream& stream)
    : text_iarchive_impl<CheckedTextIArchive>(stream, 0)
{
    const std::istream::pos_type start = stream.tellg();
    if (start != std::istream::pos_type(-1) && stream.seekg(0, std::ios::end)) {
        streamEnd_ = stream.tellg();
        stream.seekg(start);
    }
    stream.clear(stream.rdstate() & ~std::ios::failbit);
    init();
}

CheckedTextIArchive::~CheckedTextIArchive() = default;

void CheckedTextIArchive::load(std::string& s)
{
    std::size_t size = 0;
    text_iarchive_impl<CheckedTextIArchive>::load(size);
    // The single separating space.
    is.get();
    s.clear();
    while (s.size() < size) {
        const std::size_t start = s.size();
        const std::size_t piece = std::min(kCheckedArchiveStringPiece, size - start);
        s.resize(start + piece);
        is.read(&s[start], static_cast<std::streamsize>(piece));
        if (static_cast<std::size_t>(is.gcount()) != piece) {
            s.clear();
            checkedArchiveRefuse(archive_exception::input_stream_error);
        }
    }
}

std::size_t CheckedTextIArchive::classIndex(const basic_iserializer* bis) const
{
    for (std::size_t i = 0; i < classes_.size(); ++i) {
        if (classes_[i].serializer == bis) {
            return i;
        }
    }
    return kCheckedArchiveNoClass;
}

void CheckedTextIArchive::registerClass(const basic_iserializer* bis)
{
    if (classIndex(bis) == kCheckedArchiveNoClass) {
        classes_.push_back({bis, false});
    }
}

// Mirrors the library's class table: the class information (tracking and
// version) follows a class's first use, and the next object id read is
// this use's.
void CheckedTextIArchive::enterClass(std::size_t index, bool asPointer)
{
    ClassEntry& entry = classes_[index];
    if (!entry.initialized) {
        entry.initialized = true;
        preamble_ = entry.serializer->class_info() ? entry.serializer : nullptr;
    }
    idOwner_ = {entry.serializer, asPointer};
}

bool CheckedTextIArchive::pointerAccepts(const PointerFrame& frame, const basic_iserializer* bis) const
{
    if (frame.bpis != nullptr && !frame.bpis->get_basic_serializer().is_polymorphic()) {
        return bis == &frame.bpis->get_basic_serializer();
    }
    if (frame.type == nullptr) {
        return false;
    }
    // Only the cast path is looked up; the probe is never read.
    alignas(std::max_align_t) static char probe[256];
    return boost::serialization::void_upcast(bis->get_eti(), *frame.type, probe + 128) != nullptr;
}

void CheckedTextIArchive::register_basic_serializer(const basic_iserializer& bis)
{
    registerClass(&bis);
    boost::archive::detail::basic_iarchive::register_basic_serializer(bis);
}

void CheckedTextIArchive::load_object(void* t, const basic_iserializer& bis)
{
    if (!frames_.empty()) {
        PointerFrame& frame = frames_.back();
        if (frame.serializer == &bis && frame.slot != nullptr && *frame.slot == t) {
            frame.constructed = true;
        }
    }
    registerClass(&bis);
    enterClass(classIndex(&bis), false);
    boost::archive::detail::basic_iarchive::load_object(t, bis);
}

const basic_pointer_iserializer*
CheckedTextIArchive::load_pointer(void*& t, const basic_pointer_iserializer* bpis,
                                  const basic_pointer_iserializer* (*finder)(
                                      const boost::serialization::extended_type_info&))
{
    frames_.push_back({nextPointerType_, bpis, finder, nullptr, &t, false, false});
    nextPointerType_ = nullptr;
    t = nullptr;
    try {
        const basic_pointer_iserializer* loaded = boost::archive::detail::basic_iarchive::load_pointer(t, bpis, finder);
        if (frames_.back().object < objects_.size()) {
            objects_[frames_.back().object].loaded = true;
        }
        frames_.pop_back();
        return loaded;
    } catch (...) {
        // The library hands out the new object's memory before it reads the
        // object and forgets it when the read fails.
        const PointerFrame frame = frames_.back();
        frames_.pop_back();
        if (t != nullptr && frame.serializer != nullptr) {
            if (frame.constructed) {
                frame.serializer->destroy(t);
            } else {
                ::operator delete(t);
            }
            t = nullptr;
        }
        throw;
    }
}

void CheckedTextIArchive::load_override(boost::archive::class_id_type& t)
{
    text_iarchive_impl<CheckedTextIArchive>::load_override(t);
    if (frames_.empty()) {
        checkedArchiveRefuse(archive_exception::unregistered_class);
    }
    PointerFrame& frame = frames_.back();
    const int id = t;
    if (id == -1) {
        return; // a null pointer
    }
    if (id >= 0 && static_cast<std::size_t>(id) < classes_.size()) {
        const basic_iserializer* bis = classes_[static_cast<std::size_t>(id)].serializer;
        if (!pointerAccepts(frame, bis)) {
            checkedArchiveRefuse(archive_exception::unregistered_class);
        }
        frame.serializer = bis;
        enterClass(static_cast<std::size_t>(id), true);
        return;
    }
    if (id < 0 || static_cast<std::size_t>(id) != classes_.size()) {
        checkedArchiveRefuse(archive_exception::unregistered_class);
    }
    if (frame.bpis == nullptr || frame.bpis->get_basic_serializer().is_polymorphic()) {
        frame.awaitingName = true;
        return;
    }
    const basic_iserializer* bis = &frame.bpis->get_basic_serializer();
    if (classIndex(bis) != kCheckedArchiveNoClass) {
        checkedArchiveRefuse(archive_exception::unregistered_class);
    }
    registerClass(bis);
    frame.serializer = bis;
    enterClass(classes_.size() - 1, true);
}

void CheckedTextIArchive::load_override(boost::archive::class_name_type& t)
{
    text_iarchive_impl<CheckedTextIArchive>::load_override(t);
    if (frames_.empty() || !frames_.back().awaitingName) {
        checkedArchiveRefuse(archive_exception::unregistered_class);
    }
    PointerFrame& frame = frames_.back();
    frame.awaitingName = false;
    const char* key = t;
    const boost::serialization::extended_type_info* eti =
        key[0] != '\0' ? boost::serialization::extended_type_info::find(key) : nullptr;
    const basic_pointer_iserializer* found = eti != nullptr ? frame.finder(*eti) : nullptr;
    if (found == nullptr) {
        checkedArchiveRefuse(archive_exception::unregistered_class);
    }
    const basic_iserializer* bis = &found->get_basic_serializer();
    if (!pointerAccepts(frame, bis) || classIndex(bis) != kCheckedArchiveNoClass) {
        checkedArchiveRefuse(archive_exception::unregistered_class);
    }
    registerClass(bis);
    frame.serializer = bis;
    enterClass(classes_.size() - 1, true);
}

void CheckedTextIArchive::load_override(boost::archive::tracking_type& t)
{
    text_iarchive_impl<CheckedTextIArchive>::load_override(t);
    // Which classes the writer tracked depends on what its program read
    // through pointers; the object id checks keep any flag safe.
    if (preamble_ == nullptr) {
        checkedArchiveRefuse(archive_exception::input_stream_error);
    }
}

void CheckedTextIArchive::load_override(boost::archive::version_type& t)
{
    text_iarchive_impl<CheckedTextIArchive>::load_override(t);
    const basic_iserializer* owner = preamble_;
    preamble_ = nullptr;
    if (owner == nullptr || static_cast<unsigned int>(t) > static_cast<unsigned int>(owner->version())) {
        checkedArchiveRefuse(archive_exception::unsupported_class_version);
    }
}

void CheckedTextIArchive::load_override(boost::archive::object_id_type& t)
{
    text_iarchive_impl<CheckedTextIArchive>::load_override(t);
    const std::size_t id = static_cast<unsigned int>(t);
    if (idOwner_.serializer == nullptr) {
        checkedArchiveRefuse(archive_exception::input_stream_error);
    }
    if (id == objects_.size()) {
        ObjectEntry entry = idOwner_;
        if (entry.asPointer && !frames_.empty() && frames_.back().object == static_cast<std::size_t>(-1)) {
            entry.loaded = false;
            frames_.back().object = id;
        }
        objects_.push_back(entry);
        return;
    }
    // Only a pointer may name an object read before, and only one read as a
    // pointer of the same class (so it is owned once and of the right type)
    // whose load has finished (a pointer to an object still being read would
    // outlive it when that read fails).
    if (id > objects_.size() || !idOwner_.asPointer || !objects_[id].asPointer || !objects_[id].loaded ||
        objects_[id].serializer != idOwner_.serializer) {
        checkedArchiveRefuse(archive_exception::input_stream_error);
    }
}

// A collection resizes itself to its stated count before reading an item, so
// a count larger than the file would allocate (and touch) unbounded memory.
void CheckedTextIArchive::load_override(boost::serialization::collection_size_type& t)
{
    text_iarchive_impl<CheckedTextIArchive>::load_override(t);
    if (streamEnd_ < 0) {
        return;
    }
    const std::istream::pos_type here = is.tellg();
    if (here == std::istream::pos_type(-1) ||
        static_cast<std::size_t>(t) > static_cast<std::size_t>(streamEnd_ - static_cast<std::streamoff>(here))) {
        checkedArchiveRefuse(archive_exception::input_stream_error);
    }
}
