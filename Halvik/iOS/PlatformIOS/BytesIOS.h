#pragma once
// BytesIOS: the byte buffer over an owned growable array. Every operation
// works on that array; operations that make a new buffer make a BytesIOS.
// Not synchronised (see Bytes).

#include "Halvik/Util/Bytes.h"

namespace Halvik {

class BytesIOS : public Bytes {
public:
    // The text's UTF-8 bytes, stored unchanged.
    explicit BytesIOS(const std::string& text);
    explicit BytesIOS(const char* text) : BytesIOS(std::string(text)) {}
    explicit BytesIOS(ByteArray bytes);
    // That many zero bytes; a negative count gives an empty buffer.
    explicit BytesIOS(std::int64_t count);

    const ByteArray& byteArray() const override { return byteArray_; }
    void setByteArray(ByteArray bytes) override { byteArray_ = std::move(bytes); }
    std::string toString() const override;
    ByteArray toNSData() const override { return byteArray_; }
    std::int64_t count() const override { return static_cast<std::int64_t>(byteArray_.size()); }
    void append(const Bytes& other) override;
    void append(std::uint8_t byte) override;
    std::optional<std::uint8_t> at(std::int64_t index) const override;
    void setAt(std::int64_t index, std::optional<std::uint8_t> value) override;
    // The half-open range lower..<upper; absent when lower is negative,
    // upper is past count() or upper < lower.
    virtual std::optional<BytesPtr> range(std::int64_t lower, std::int64_t upper) const;
    std::string toHex() const override;
    std::string toBase64() const override;
    std::string toBase64WithoutLinebreaks() const override;
    std::optional<BytesPtr> gzip() const override;
    std::optional<BytesPtr> gunzip() const override;
    BytesPtr subBytes(std::int64_t start, std::int64_t end) const override;
    BytesPtr clone() const override;

private:
    ByteArray byteArray_;
};

} // namespace Halvik
