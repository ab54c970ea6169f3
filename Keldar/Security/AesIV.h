#pragma once
// AesIV: the initial counter block of an encrypted file, the first 16 bytes
// of SHA-256 over the install identity's device part followed by the file's
// name (the name alone for the install identity's own file). Folders do not
// count, so a file moved under the same name still decrypts and a renamed
// one does not. Part of the file format: files written by other builds are
// read with it. Stateless; any thread.

#include <boost/filesystem/path.hpp>

#include <cstdint>

class AesIV {
public:
    static constexpr std::size_t SIZE = 16;

    // Fills SIZE bytes. Failures of reading the install identity pass on.
    static void createIV(std::uint8_t* iv, const boost::filesystem::path& path);
};
