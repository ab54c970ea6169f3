#include "Keldar/Security/AesDecryptionStream.h"

#include "Keldar/Data/LocalStorage.h"
#include "Keldar/Security/AesDecryptionFilter.h"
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

struct AesDecryptionStream::Chain {
    boost::iostreams::filtering_stream<boost::iostreams::input_seekable> stream;

    // The file alone, or the decrypting filter over it.
    void push(const boost::iostreams::file_descriptor_source& file, const Zyr::Crypto::AesKey* key = nullptr,
              const std::uint8_t* iv = nullptr)
    {
        if (key) {
            stream.push(AesDecryptionFilter(*key, iv), Zyr::FILTER_CHAIN_BUFFER_SIZE);
        }
        stream.push(file, Zyr::FILTER_CHAIN_BUFFER_SIZE);
    }
};

namespace {

int openForReading(const boost::filesystem::path& path)
{
    return ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
}

} // namespace

AesDecryptionStream::AesDecryptionStream(const boost::filesystem::path& path, std::ios_base::openmode,
                                         Zyr::Crypto::KeyType keyType)
    : path_(path)
    , chain_(std::make_unique<Chain>())
{
    const int fd = openForReading(path);
    if (fd < 0) {
        const int error = errno;
        ZYR_ERROR("AesDecryptionStream",
                  "Couldn't open {0} for reading (and then decryption) with keyType {1} errno={2} strerror={3}",
                  path.string(), static_cast<int>(keyType), error, std::strerror(error));
        chain_->stream.setstate(std::ios_base::failbit);
        return;
    }
    const boost::iostreams::file_descriptor_source file(fd, boost::iostreams::close_handle);
    if (!Zyr::Crypto::useEncryption(keyType)) {
        chain_->push(file);
        return;
    }
    std::uint8_t iv[AesIV::SIZE];
    AesIV::createIV(iv, path);
    ZYR_ASSERT(keyType != Zyr::Crypto::keyKey);
    const Zyr::Crypto::AesKey key = KeyList::getStaticKey(keyType);
    chain_->push(file, &key, iv);
}

AesDecryptionStream::AesDecryptionStream(const boost::filesystem::path& path, std::ios_base::openmode,
                                         const Zyr::Crypto::AesKey& key)
    : path_(path)
    , chain_(std::make_unique<Chain>())
{
    const int fd = openForReading(path);
    if (fd < 0) {
        const int error = errno;
        ZYR_ERROR("AesDecryptionStream", "Couldn't open {0} for reading (and then decryption) errno={1} strerror={2}",
                  path.string(), error, std::strerror(error));
        BOOST_THROW_EXCEPTION(LocalStorage::FileOpenError(std::strerror(error)) << LocalStorage::errinfo_path(path));
    }
    const boost::iostreams::file_descriptor_source file(fd, boost::iostreams::close_handle);
    std::uint8_t iv[AesIV::SIZE];
    AesIV::createIV(iv, path);
    chain_->push(file, &key, iv);
}

AesDecryptionStream::~AesDecryptionStream() = default;

std::istream& AesDecryptionStream::get()
{
    return chain_->stream;
}
