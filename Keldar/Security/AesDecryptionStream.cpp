/*
 * Opens a file for reading and builds the chain behind get(): a read buffer over the descriptor,
 * with a keystream when the bytes are to be decrypted, and an istream over that buffer. Both
 * constructors open the file first, then derive the IV from the path and join descriptor and
 * keystream in the chain. A constructor that returns has set chain_, so get() uses it unchecked.
 */
#include "Keldar/Security/AesDecryptionStream.h"

#include "Keldar/Data/LocalStorage.h"
#include "Keldar/Security/AesFileBuffer.h"
#include "Keldar/Security/AesIV.h"
#include "Keldar/Security/Crypto.h"
#include "Keldar/Security/KeyList.h"
#include "Keldar/Security/OpenFile.h"
#include "Ostrum/Debug/Assert.h"
#include "Ostrum/Debug/Channel.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

struct AesDecryptionStream::Chain {
    Chain(int fd, std::unique_ptr<AesCtrKeystream> keystream) : buffer(fd, std::move(keystream)), stream(&buffer) {}

    // The file alone, or the file with the keystream that decrypts it (a
    // file that did not open: no file, and the stream failed).
    AesFileReadBuffer buffer;
    // Declared after buffer, so that it is built over a finished buffer and destroyed before it.
    std::istream stream;
};

namespace {

int openForReading(const boost::filesystem::path& path)
{
    return ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
}

using Zyr::Crypto::detail::OpenFile;

} // namespace

AesDecryptionStream::AesDecryptionStream(const boost::filesystem::path& path, std::ios_base::openmode,
                                         Zyr::Crypto::KeyType keyType)
    : path_(path)
{
    const int fd = openForReading(path);
    if (fd < 0) {
        // Saved at once, because the logging calls may change errno.
        const int error = errno;
        ZYR_ERROR("AesDecryptionStream",
                  "Couldn't open {0} for reading (and then decryption) with keyType {1} errno={2} strerror={3}",
                  path.string(), static_cast<int>(keyType), error, std::strerror(error));
        // A chain is built even without a file, so that get() has a stream to return; its buffer
        // does not close a negative descriptor.
        chain_ = std::make_unique<Chain>(-1, nullptr);
        chain_->stream.setstate(std::ios_base::failbit);
        return;
    }
    OpenFile file(fd);
    // Plain key types return before an IV or key is asked for; the null keystream makes the buffer
    // hand bytes on unchanged.
    if (!Zyr::Crypto::useEncryption(keyType)) {
        chain_ = std::make_unique<Chain>(file.release(), nullptr);
        return;
    }
    std::uint8_t iv[AesIV::SIZE];
    AesIV::createIV(iv, path);
    ZYR_ASSERT(keyType != Zyr::Crypto::keyKey);
    const Zyr::Crypto::AesKey key = KeyList::getStaticKey(keyType);
    chain_ = std::make_unique<Chain>(file.release(), std::make_unique<AesCtrKeystream>(key, iv));
}

AesDecryptionStream::AesDecryptionStream(const boost::filesystem::path& path, std::ios_base::openmode,
                                         const Zyr::Crypto::AesKey& key)
    : path_(path)
{
    const int fd = openForReading(path);
    if (fd < 0) {
        const int error = errno;
        ZYR_ERROR("AesDecryptionStream", "Couldn't open {0} for reading (and then decryption) errno={1} strerror={2}",
                  path.string(), error, std::strerror(error));
        // No failed stream is needed here, unlike in the key-type form: a throwing constructor
        // leaves no object to call get() on.
        BOOST_THROW_EXCEPTION(LocalStorage::FileOpenError(std::strerror(error)) << LocalStorage::errinfo_path(path));
    }
    OpenFile file(fd);
    std::uint8_t iv[AesIV::SIZE];
    AesIV::createIV(iv, path);
    chain_ = std::make_unique<Chain>(file.release(), std::make_unique<AesCtrKeystream>(key, iv));
}

AesDecryptionStream::~AesDecryptionStream() = default;

std::istream& AesDecryptionStream::get()
{
    return chain_->stream;
}
