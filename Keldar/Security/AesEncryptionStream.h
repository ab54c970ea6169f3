#pragma once
// AesEncryptionStream: a file opened (created) for writing whose plaintext is
// written and sought through get(). When the key type is encrypted (or a key
// is given) the file's one buffer (AesFileWriteBuffer) encrypts with the
// counter block taken from the IV path, the name the file will finally
// have; otherwise the bytes pass as they are. The keystream starts at position 0, so
// the file is meant to be written from its start. A new file gets mode 0600.
//
// A file that does not open throws LocalStorage::FileOpenError; a key the
// key list cannot give ends the constructor with the key list's exception.
// flush() and the destructor push every buffered byte through the cipher into the file; one the
// file does not take leaves the stream bad (flush() or get().flush()), the destructor logs it.

#include "Keldar/Security/AesKey.h"
#include "Keldar/Security/KeyType.h"

#include <boost/filesystem/path.hpp>

#include <ios>
#include <memory>
#include <ostream>

class AesEncryptionStream {
public:
    AesEncryptionStream(const boost::filesystem::path& path, std::ios_base::openmode mode,
                        Zyr::Crypto::KeyType keyType, const boost::filesystem::path& ivPath);
    AesEncryptionStream(const boost::filesystem::path& path, std::ios_base::openmode mode,
                        const Zyr::Crypto::AesKey& key, const boost::filesystem::path& ivPath);
    AesEncryptionStream(const AesEncryptionStream&) = delete;
    AesEncryptionStream& operator=(const AesEncryptionStream&) = delete;
    virtual ~AesEncryptionStream();

    // All writing and seeking goes through it.
    std::ostream& get();
    void flush();

private:
    struct Chain;

    std::unique_ptr<Chain> chain_;
};
