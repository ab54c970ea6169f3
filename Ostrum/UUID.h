#pragma once
// UUID: an RFC 4122 identifier held as its canonical text (36 characters,
// lower-case hexadecimal in groups of 8-4-4-4-12). Every way of making one
// stores that form. A copyable value; the random source and the session
// namespace behind makeRandom and makeSessionNamed may be used from any
// thread at once.

#include "Ostrum/ExceptionBase.h"

#include <cstdint>
#include <string>

class UUID {
public:
    class UUIDException : public virtual Zyr::ExceptionBase {};
    class InvalidUUIDString : public UUIDException {};

    // Version 4, from the operating system's random source.
    static UUID makeRandom();
    // Version 5 of the name in a namespace drawn at random once per run: the
    // same name gives the same UUID for the whole run, another one next run.
    static UUID makeSessionNamed(const std::string& name);
    // 32 hexadecimal digits in either case with "-" after the 4th, 6th, 8th
    // and 10th byte; white space before and between characters is skipped
    // and anything after the 16th byte ignored. Raises InvalidUUIDString.
    static UUID loadFromString(const std::string& text);

    const std::string& toString() const { return text_; }
    operator const std::string&() const { return text_; }

    // Bytes 0-7 and 8-15, each read little-endian, exclusive-or'ed. Node
    // identities are built from it, so the byte order is stored data.
    std::uint64_t to_uint64() const;

private:
    explicit UUID(std::string canonical);

    std::string text_;
};
