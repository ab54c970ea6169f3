#include "Keldar/Security/AesEncryptionStream.h"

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

struct AesEncryptionStream::Chain {
    Chain(int fd, std::unique_ptr<AesCtrKeystream> keystream) : buffer(fd, std::move(keystream)), stream(&buffer) {}

    // The file alone, or the file with the keystream that encrypts it.
    AesFileWriteBuffer buffer;
    std::ostream stream;
};

namespace {

// The open(2) flags of a standard open mode; output is always added.
int openFlags(std::ios_base::openmode mode)
{
    int flags = O_CLOEXEC | ((mode & std::ios_base::in) ? O_RDWR : O_WRONLY);
    if (mode & std::ios_base::app) {
        flags |= O_CREAT | O_APPEND;
    } else if ((mode & std::ios_base::trunc) || !(mode & std::ios_base::in)) {
        flags |= O_CREAT | O_TRUNC;
    }
    return flags;
}

using Zyr::Crypto::detail::OpenFile;

int openForWriting(const boost::filesystem::path& path, std::ios_base::openmode mode)
{
    const int fd = ::open(path.c_str(), openFlags(mode), 0600);
    if (fd < 0) {
        const int error = errno;
        ZYR_ERROR("AesEncryptionStream", "Errno {0}", error);
        ZYR_ERROR("AesEncryptionStream", "Err string {0}", std::strerror(error));
        BOOST_THROW_EXCEPTION(LocalStorage::FileOpenError(std::strerror(error)) << LocalStorage::errinfo_path(path));
    }
    return fd;
}

} // namespace

AesEncryptionStream::AesEncryptionStream(const boost::filesystem::path& path, std::ios_base::openmode mode,
                                         Zyr::Crypto::KeyType keyType, const boost::filesystem::path& ivPath)
{
    OpenFile file(openForWriting(path, mode));
    if (!Zyr::Crypto::useEncryption(keyType)) {
        chain_ = std::make_unique<Chain>(file.release(), nullptr);
        return;
    }
    std::uint8_t iv[AesIV::SIZE];
    AesIV::createIV(iv, ivPath);
    ZYR_ASSERT(keyType != Zyr::Crypto::keyKey);
    const Zyr::Crypto::AesKey key = KeyList::getStaticKey(keyType);
    chain_ = std::make_unique<Chain>(file.release(), std::make_unique<AesCtrKeystream>(key, iv));
}

AesEncryptionStream::AesEncryptionStream(const boost::filesystem::path& path, std::ios_base::openmode mode,
                                         const Zyr::Crypto::AesKey& key, const boost::filesystem::path& ivPath)
{
    OpenFile file(openForWriting(path, mode));
    std::uint8_t iv[AesIV::SIZE];
    AesIV::createIV(iv, ivPath);
    chain_ = std::make_unique<Chain>(file.release(), std::make_unique<AesCtrKeystream>(key, iv));
}

AesEncryptionStream::~AesEncryptionStream()
{
    // A caller that checked its stream has flushed it already; one that did
    // not learns nothing here, but the failure is not silent.
    if (chain_->stream.good()) {
        flush();
        if (!chain_->stream.good()) {
            ZYR_ERROR("AesEncryptionStream", "The last bytes of a file could not be written when it was closed");
        }
    }
}

std::ostream& AesEncryptionStream::get()
{
    return chain_->stream;
}

void AesEncryptionStream::flush()
{
    // The one buffer, encrypted, into the file; a file that does not take
    // every byte leaves the stream bad.
    if (chain_->buffer.pubsync() == -1) {
        chain_->stream.setstate(std::ios_base::badbit);
    }
}
