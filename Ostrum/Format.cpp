#include "Ostrum/Format.h"

#include <fmt/format.h>

#include <algorithm>

namespace {

constexpr std::int64_t KB = 1024;
constexpr std::int64_t MB = 1024 * KB;
constexpr std::int64_t GB = 1024 * MB;

// The unit a count calls for: its divisor and name; a divisor of 1 means
// whole bytes.
std::pair<std::int64_t, const char*> unitFor(std::int64_t bytes)
{
    if (bytes < KB) {
        return {1, "Bytes"};
    }
    if (bytes < MB) {
        return {KB, "KB"};
    }
    if (bytes < GB) {
        return {MB, "MB"};
    }
    return {GB, "GB"};
}

std::string inUnit(std::int64_t bytes, std::pair<std::int64_t, const char*> unit)
{
    if (unit.first == 1) {
        return fmt::format("{} {}", bytes, unit.second);
    }
    return fmt::format("{:.1f} {}", double(bytes) / double(unit.first), unit.second);
}

} // namespace

std::string Format::getFormattedSize(std::int64_t bytes)
{
    if (bytes < 0) {
        return "an unknown size";
    }
    return inUnit(bytes, unitFor(bytes));
}

std::pair<std::string, std::string> Format::getFormattedSizePair(std::int64_t first, std::int64_t second)
{
    const auto unit = unitFor(std::max(first, second));
    return {inUnit(first, unit), inUnit(second, unit)};
}
