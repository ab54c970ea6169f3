#include "Halvik/iOS/PlatformIOS/BytesIOS.h"

#include "Halvik/Platform/Platform.h"
#include "Halvik/Util/Log.h"
#include "Halvik/iOS/PlatformIOS/ByteCoding.h"
#include "Halvik/iOS/PlatformIOS/Gzip.h"

#include <algorithm>
#include <exception>

namespace Halvik {

namespace {
constexpr std::size_t base64LineLength = 76;
}

BytesIOS::BytesIOS(const std::string& text) : byteArray_(text.begin(), text.end()) {}

BytesIOS::BytesIOS(ByteArray bytes) : byteArray_(std::move(bytes)) {}

BytesIOS::BytesIOS(std::int64_t count) : byteArray_(static_cast<std::size_t>(std::max<std::int64_t>(count, 0)), 0) {}

std::string BytesIOS::toString() const
{
    std::string text(byteArray_.begin(), byteArray_.end());
    if (!ByteCoding::isValidUTF8(text)) {
        return {};
    }
    return text;
}

void BytesIOS::append(const Bytes& other)
{
    if (&other == this) {
        byteArray_.reserve(byteArray_.size() * 2);
        byteArray_.insert(byteArray_.end(), byteArray_.begin(), byteArray_.end());
        return;
    }
    const auto& bytes = other.byteArray();
    byteArray_.insert(byteArray_.end(), bytes.begin(), bytes.end());
}

void BytesIOS::append(std::uint8_t byte)
{
    byteArray_.push_back(byte);
}

std::optional<std::uint8_t> BytesIOS::at(std::int64_t index) const
{
    if (index < 0 || index >= count()) {
        return std::nullopt;
    }
    return byteArray_[static_cast<std::size_t>(index)];
}

void BytesIOS::setAt(std::int64_t index, std::optional<std::uint8_t> value)
{
    if (!value || index < 0 || index >= count()) {
        return;
    }
    byteArray_[static_cast<std::size_t>(index)] = *value;
}

std::optional<BytesPtr> BytesIOS::range(std::int64_t lower, std::int64_t upper) const
{
    if (lower < 0 || upper > count() || upper < lower) {
        return std::nullopt;
    }
    return std::make_shared<BytesIOS>(ByteArray(byteArray_.begin() + lower, byteArray_.begin() + upper));
}

std::string BytesIOS::toHex() const
{
    return ByteCoding::hexEncode(byteArray_);
}

std::string BytesIOS::toBase64() const
{
    return ByteCoding::base64Encode(byteArray_, base64LineLength);
}

std::string BytesIOS::toBase64WithoutLinebreaks() const
{
    return ByteCoding::base64Encode(byteArray_, 0);
}

std::optional<BytesPtr> BytesIOS::gzip() const
{
    try {
        return std::make_shared<BytesIOS>(Gzip::compress(byteArray_));
    } catch (const std::exception& e) {
        Log::error(std::string("Unexpected error gzipping: ") + e.what());
    }
    return std::nullopt;
}

std::optional<BytesPtr> BytesIOS::gunzip() const
{
    try {
        return std::make_shared<BytesIOS>(Gzip::decompress(byteArray_));
    } catch (const std::exception& e) {
        Log::error(std::string("Unexpected error gunzipping: ") + e.what());
    }
    return std::nullopt;
}

BytesPtr BytesIOS::subBytes(std::int64_t start, std::int64_t end) const
{
    const auto factory = Platform::Factory().bytesFactory();
    if (end < start || start >= count()) {
        return factory->emptyBytes();
    }
    // Bounds outside the content are clamped rather than read past.
    start = std::max<std::int64_t>(start, 0);
    end = std::min<std::int64_t>(end, count() - 1);
    auto result = factory->emptyBytes(end - start + 1);
    for (auto i = start; i <= end; ++i) {
        result->setAt(i - start, at(i));
    }
    return result;
}

BytesPtr BytesIOS::clone() const
{
    return std::make_shared<BytesIOS>(byteArray_);
}

} // namespace Halvik
