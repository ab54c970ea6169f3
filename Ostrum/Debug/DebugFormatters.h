#pragma once
// Exceptions as log-message arguments: any std::exception formats as its
// verbose diagnostic text (dynamic type, what text, and for Boost exceptions
// the throw location and error information).
//     ZYR_WARN("Server", "Request failed: {0}", e);

#include <fmt/format.h>

#include <exception>
#include <ostream>
#include <string>
#include <string_view>
#include <type_traits>

namespace Zyr {

std::string diagnosticText(const std::exception& e);

} // namespace Zyr

template <class E>
struct fmt::formatter<E, char, std::enable_if_t<std::is_base_of_v<std::exception, E>>>
    : fmt::formatter<std::string_view> {
    auto format(const E& e, fmt::format_context& ctx) const -> decltype(ctx.out())
    {
        return fmt::formatter<std::string_view>::format(Zyr::diagnosticText(e), ctx);
    }
};
