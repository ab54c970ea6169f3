#include "Keldar/Security/AesEncryptionStream.h"

#include "Keldar/Data/LocalStorage.h"
#include "Keldar/Security/AesEncryptionFilter.h"
#include "Keldar/Security/AesIV.h"
#include "Keldar/Security/Crypto.h"
#include "Keldar/Security/KeyList.h"
#include "Ostrum/Debug/Assert.h"
#include "Ostrum/Debug/Channel.h"

#include <boost/iostreams/device/file_descriptor.hpp>
#include <boost/iostreams/filtering_stream.hpp>

#include <fcntl.h>

#include <cerrno>
#include <cstring>

struct AesEncryptionStream::Chain {
    boost::iostreams::filtering_stream<boost::iostreams::output_seekable> stream;

    // The file alone, or the encrypting filter over it.
    void push(const boost::iostreams::file_descriptor_sink& file, const Zyr::Crypto::AesKey* key = nullptr,
              const std::uint8_t* iv = nullptr)
    {
        if (key) {
            stream.push(AesEncryptionFilter(*key, iv), Zyr::FILTER_CHAIN_BUFFER_SIZE);
        }
        stream.push(file, Zyr::FILTER_CHAIN_BUFFER_SIZE);
    }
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

boost::iostreams::file_descriptor_sink openForWriting(const boost::filesystem::path& path,
                                                      std::ios_base::openmode mode)
{
    const int fd = ::open(path.c_str(), openFlags(mode), 0600);
    if (fd < 0) {
        const int error = errno;
        ZYR_ERROR("AesEncryptionStream", "Errno {0}", error);
        ZYR_ERROR("AesEncryptionStream", "Err string {0}", std::strerror(error));
        BOOST_THROW_EXCEPTION(LocalStorage::FileOpenError(std::strerror(error)) << LocalStorage::errinfo_path(path));
    }
    return boost::iostreams::file_descriptor_sink(fd, boost::iostreams::close_handle);
}

} // namespace

AesEncryptionStream::AesEncryptionStream(const boost::filesystem::path& path, std::ios_base::openmode mode,
                                         Zyr::Crypto::KeyType keyType, const boost::filesystem::path& ivPath)
    : chain_(std::make_unique<Chain>())
{
    const boost::iostreams::file_descriptor_sink file = openForWriting(path, mode);
    if (!Zyr::Crypto::useEncryption(keyType)) {
        chain_->push(file);
        return;
    }
    std::uint8_t iv[AesIV::SIZE];
    AesIV::createIV(iv, ivPath);
    ZYR_ASSERT(keyType != Zyr::Crypto::keyKey);
    const Zyr::Crypto::AesKey key = KeyList::getStaticKey(keyType);
    chain_->push(file, &key, iv);
}

AesEncryptionStream::AesEncryptionStream(const boost::filesystem::path& path, std::ios_base::openmode mode,
                                         const Zyr::Crypto::AesKey& key, const boost::filesystem::path& ivPath)
    : chain_(std::make_unique<Chain>())
{
    const boost::iostreams::file_descriptor_sink file = openForWriting(path, mode);
    std::uint8_t iv[AesIV::SIZE];
    AesIV::createIV(iv, ivPath);
    chain_->push(file, &key, iv);
}

AesEncryptionStream::~AesEncryptionStream()
{
    flush();
}

std::ostream& AesEncryptionStream::get()
{
    return chain_->stream;
}

void AesEncryptionStream::flush()
{
    // The filtering stream passes its buffered bytes through every stage
    // down to the file; the file itself holds no buffer of its own.
    if (chain_->stream.is_complete()) {
        chain_->stream.flush();
    }
}
