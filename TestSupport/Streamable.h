#pragma once
// Whether a type can be written to a std::ostream, for compile-time checks
// that secrets (keys, credentials) can never reach a log line:
// static_assert(!VelmorTest::Streamable<Secret>::value).

#include <ostream>
#include <type_traits>
#include <utility>

namespace VelmorTest {

template <class T, class = void>
struct Streamable : std::false_type {};
template <class T>
struct Streamable<T, std::void_t<decltype(std::declval<std::ostream&>() << std::declval<const T&>())>>
    : std::true_type {};

} // namespace VelmorTest
