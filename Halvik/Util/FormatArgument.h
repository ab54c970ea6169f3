#pragma once
// FormatArgument: one argument of Formatter's printf-style formatting, with
// the kind that the conversion is checked against: a signed or unsigned
// integer, a double, or a text (a text argument, or the description of any
// other value). FormatArgument::from decides the kind from the C++ type:
// integers and floating-point numbers stay numbers; texts, booleans
// ("true"/"false"), objects with description() (also behind a smart
// pointer) and streamable values become their text.

#include <concepts>
#include <cstdint>
#include <memory>
#include <sstream>
#include <string>
#include <string_view>
#include <type_traits>
#include <variant>

namespace Halvik {

class FormatArgument {
public:
    enum class Kind { signedInteger, unsignedInteger, floatingPoint, text };

    static FormatArgument signedInteger(int64_t v) { return FormatArgument(Value(std::in_place_index<0>, v)); }
    static FormatArgument unsignedInteger(uint64_t v) { return FormatArgument(Value(std::in_place_index<1>, v)); }
    static FormatArgument floatingPoint(double v) { return FormatArgument(Value(std::in_place_index<2>, v)); }
    static FormatArgument text(std::string v) { return FormatArgument(Value(std::in_place_index<3>, std::move(v))); }

    template <class T>
    static FormatArgument from(const T& value);

    Kind kind() const { return Kind(value_.index()); }
    int64_t signedValue() const { return std::get<0>(value_); }
    uint64_t unsignedValue() const { return std::get<1>(value_); }
    double floatingValue() const { return std::get<2>(value_); }
    const std::string& textValue() const { return std::get<3>(value_); }
    // What "%@" prints: the text, or the number in its plain decimal form.
    std::string description() const;

private:
    using Value = std::variant<int64_t, uint64_t, double, std::string>;
    explicit FormatArgument(Value v) : value_(std::move(v)) {}
    Value value_;
};

namespace FormatArgumentDetail {
template <class T>
concept Described = requires(const T& v) {
    { v.description() } -> std::convertible_to<std::string>;
};
template <class T>
concept Streamable = requires(std::ostream& os, const T& v) { os << v; };
template <class T>
struct IsSmartPointer : std::false_type {};
template <class T>
struct IsSmartPointer<std::shared_ptr<T>> : std::true_type {};
template <class T, class D>
struct IsSmartPointer<std::unique_ptr<T, D>> : std::true_type {};
} // namespace FormatArgumentDetail

template <class T>
FormatArgument FormatArgument::from(const T& value)
{
    using namespace FormatArgumentDetail;
    if constexpr (std::is_same_v<T, FormatArgument>) {
        return value;
    } else if constexpr (std::is_same_v<T, bool>) {
        return text(value ? "true" : "false");
    } else if constexpr (std::is_same_v<T, char> || std::is_same_v<T, char8_t>) {
        return text(std::string(1, char(value)));
    } else if constexpr (std::is_integral_v<T> && std::is_signed_v<T>) {
        return signedInteger(int64_t(value));
    } else if constexpr (std::is_integral_v<T>) {
        return unsignedInteger(uint64_t(value));
    } else if constexpr (std::is_floating_point_v<T>) {
        return floatingPoint(double(value));
    } else if constexpr (std::is_convertible_v<const T&, std::string_view>) {
        if constexpr (std::is_pointer_v<T>) {
            if (value == nullptr) {
                return text("(null)");
            }
        }
        return text(std::string(std::string_view(value)));
    } else if constexpr (Described<T>) {
        return text(std::string(value.description()));
    } else if constexpr (IsSmartPointer<T>::value) {
        return value ? from(*value) : text("(null)");
    } else {
        static_assert(Streamable<T>, "a format argument needs a number, a text, description() or operator<<");
        std::ostringstream os;
        os << value;
        return text(os.str());
    }
}

} // namespace Halvik
