#pragma once
// AesDecryptionStream: a file opened for reading whose plaintext is read and
// sought through get(). When the file's key type is encrypted (or a key is
// given) the file's one buffer (AesFileReadBuffer) decrypts with the counter block taken from
// the file's own name; otherwise it passes the bytes (a refused read turns it bad). Nothing in
// the file says whether it is encrypted: a file read with the wrong key or
// key type gives wrong bytes of the right count, without an error.
//
// The key-type form logs and leaves the stream failed (get() not good) when
// the file does not open; the explicit-key form throws
// LocalStorage::FileOpenError. A key the key list cannot give ends the
// constructor with the key list's exception. One thread at a time.

#include "Keldar/Security/AesKey.h"
#include "Keldar/Security/KeyType.h"

#include <boost/filesystem/path.hpp>

#include <ios>
#include <istream>
#include <memory>

class AesDecryptionStream {
public:
    AesDecryptionStream(const boost::filesystem::path& path, std::ios_base::openmode mode,
                        Zyr::Crypto::KeyType keyType);
    AesDecryptionStream(const boost::filesystem::path& path, std::ios_base::openmode mode,
                        const Zyr::Crypto::AesKey& key);
    AesDecryptionStream(const AesDecryptionStream&) = delete;
    AesDecryptionStream& operator=(const AesDecryptionStream&) = delete;
    virtual ~AesDecryptionStream();

    // All reading and seeking goes through it.
    std::istream& get();
    const boost::filesystem::path& path() const { return path_; }

private:
    struct Chain;

    boost::filesystem::path path_;
    std::unique_ptr<Chain> chain_;
};
