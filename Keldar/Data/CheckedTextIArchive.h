#pragma once
// The text input archive for files read back from disk, which may be damaged
// or crafted. The archive library's own reader trusts what it reads: class and
// object ids, tracking flags, class versions and string lengths. This one reads
// the same format and refuses (boost::archive::archive_exception) a file that
// asks for what the program never writes:
// - a string longer than the bytes that follow it;
// - a collection of more items than bytes follow its count (each item takes
//   at least one);
// - a class version above the program's own;
// - a pointer whose class id is not the pointer type's class, or for a
//   polymorphic pointer a class not derived from its type;
// - an object id that is neither new nor an earlier pointer of the same class
//   whose load has finished.
// An object part-read when a load fails is destroyed, not leaked.
//
// Include only in the translation units that read archives (heavy header).

#include <boost/archive/text_iarchive.hpp>
#include <boost/serialization/collection_size_type.hpp>

#include <cstddef>
#include <istream>
#include <string>
#include <type_traits>
#include <vector>

class CheckedTextIArchive : public boost::archive::text_iarchive_impl<CheckedTextIArchive> {
public:
    explicit CheckedTextIArchive(std::istream& stream);
    ~CheckedTextIArchive() override;

    // Hooks the archive library calls through the archive type (not API).
    void register_basic_serializer(const boost::archive::detail::basic_iserializer& bis);
    void load_object(void* t, const boost::archive::detail::basic_iserializer& bis);
    const boost::archive::detail::basic_pointer_iserializer*
    load_pointer(void*& t, const boost::archive::detail::basic_pointer_iserializer* bpis,
                 const boost::archive::detail::basic_pointer_iserializer* (*finder)(
                     const boost::serialization::extended_type_info&));

    template <class T>
    void load_override(T& t)
    {
        text_iarchive_impl<CheckedTextIArchive>::load_override(t);
    }
    template <class T>
    void load_override(T*& t)
    {
        using Plain = std::remove_cv_t<T>;
        nextPointerType_ = &boost::serialization::singleton<
            typename boost::serialization::type_info_implementation<Plain>::type>::get_const_instance();
        text_iarchive_impl<CheckedTextIArchive>::load_override(t);
    }
    void load_override(boost::archive::class_id_type& t);
    void load_override(boost::archive::class_name_type& t);
    void load_override(boost::archive::tracking_type& t);
    void load_override(boost::archive::version_type& t);
    void load_override(boost::archive::object_id_type& t);
    void load_override(boost::serialization::collection_size_type& t);

protected:
    friend class boost::archive::load_access;
    using text_iarchive_impl<CheckedTextIArchive>::load;
    void load(std::string& s);

private:
    struct ClassEntry {
        const boost::archive::detail::basic_iserializer* serializer;
        bool initialized;
    };
    struct ObjectEntry {
        const boost::archive::detail::basic_iserializer* serializer;
        bool asPointer;
        // False while the object's own pointer load runs: a failed load
        // destroys it, so nothing may point at it before it is whole.
        bool loaded = true;
    };
    struct PointerFrame {
        const boost::serialization::extended_type_info* type;
        const boost::archive::detail::basic_pointer_iserializer* bpis;
        const boost::archive::detail::basic_pointer_iserializer* (*finder)(
            const boost::serialization::extended_type_info&);
        const boost::archive::detail::basic_iserializer* serializer;
        void** slot;
        bool awaitingName;
        bool constructed;
        // The object id the pointer's new object took, if any.
        std::size_t object = static_cast<std::size_t>(-1);
    };

    std::size_t classIndex(const boost::archive::detail::basic_iserializer* bis) const;
    void registerClass(const boost::archive::detail::basic_iserializer* bis);
    void enterClass(std::size_t index, bool asPointer);
    bool pointerAccepts(const PointerFrame& frame, const boost::archive::detail::basic_iserializer* bis) const;

    std::vector<ClassEntry> classes_;
    std::vector<ObjectEntry> objects_;
    std::vector<PointerFrame> frames_;
    const boost::serialization::extended_type_info* nextPointerType_ = nullptr;
    const boost::archive::detail::basic_iserializer* preamble_ = nullptr;
    ObjectEntry idOwner_{nullptr, false};
    // Where the stream ends, or -1 when it cannot seek.
    std::streamoff streamEnd_ = -1;
};

BOOST_SERIALIZATION_REGISTER_ARCHIVE(CheckedTextIArchive)
