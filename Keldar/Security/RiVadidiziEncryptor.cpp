#include "Keldar/Security/RiVadidiziEncryptor.h"

#include <boost/throw_exception.hpp>
#include <cryptopp/aes.h>
#include <cryptopp/filters.h>
#include <cryptopp/modes.h>

#include <chrono>
#include <ctime>
#include <mutex>
#include <stdexcept>

void RiVadidiziEncryptor::encryptToStream(const boost::filesystem::path& path, const std::string& text,
                                          std::ostream& output) const
{
    encryptToStream(build(path.string(), KeyLength), generateInitializationVector(), text, output);
}

void RiVadidiziEncryptor::encryptToStream(const std::string& key, const std::string& initializationVector,
                                          const std::string& text, std::ostream& output)
{
    if (key.size() != KeyLength || initializationVector.size() != InitializationVectorLength) {
        BOOST_THROW_EXCEPTION(std::invalid_argument("RiVadidiziEncryptor needs a 32-byte key and a 16-byte IV"));
    }
    CryptoPP::CBC_Mode<CryptoPP::AES>::Encryption cipher;
    cipher.SetKeyWithIV(reinterpret_cast<const CryptoPP::byte*>(key.data()), key.size(),
                        reinterpret_cast<const CryptoPP::byte*>(initializationVector.data()),
                        initializationVector.size());
    std::string ciphertext;
    CryptoPP::StringSource source(text, true,
                                  new CryptoPP::StreamTransformationFilter(
                                      cipher, new CryptoPP::StringSink(ciphertext),
                                      CryptoPP::BlockPaddingSchemeDef::PKCS_PADDING));
    output.write(ciphertext.data(), static_cast<std::streamsize>(ciphertext.size()));
    output.write(initializationVector.data(), static_cast<std::streamsize>(initializationVector.size()));
    if (!output) {
        BOOST_THROW_EXCEPTION(std::runtime_error("RiVadidiziEncryptor could not write its output"));
    }
}

namespace {

std::mutex& riVadidiziDerivationMutex()
{
    static std::mutex mutex;
    return mutex;
}

RiVadidiziEncryptor::KeyDerivation& riVadidiziDerivation()
{
    static RiVadidiziEncryptor::KeyDerivation derivation;
    return derivation;
}

} // namespace

void RiVadidiziEncryptor::setKeyDerivation(KeyDerivation derivation)
{
    std::lock_guard<std::mutex> lock(riVadidiziDerivationMutex());
    riVadidiziDerivation() = std::move(derivation);
}

std::string RiVadidiziEncryptor::build(const std::string& text, std::size_t length)
{
    KeyDerivation derivation;
    {
        std::lock_guard<std::mutex> lock(riVadidiziDerivationMutex());
        derivation = riVadidiziDerivation();
    }
    // Without the reader's derivation a made-up key would write files nobody
    // can read.
    if (!derivation) {
        BOOST_THROW_EXCEPTION(KeyDerivationUnavailable());
    }
    std::string key = derivation(text, length);
    if (key.size() != length) {
        BOOST_THROW_EXCEPTION(std::invalid_argument("RiVadidiziEncryptor's key derivation gave a key of another length"));
    }
    return key;
}

std::string RiVadidiziEncryptor::generateInitializationVector()
{
    const auto now = std::chrono::system_clock::now();
    const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
    const auto micros
        = std::chrono::duration_cast<std::chrono::microseconds>(now.time_since_epoch()).count() % 1000000;
    std::tm local{};
    localtime_r(&seconds, &local);
    char text[32];
    const std::size_t length = std::strftime(text, sizeof text, "%Y%m%d%H%M%S", &local);
    std::string stamp(text, length);
    char fraction[8];
    std::snprintf(fraction, sizeof fraction, "%06lld", static_cast<long long>(micros));
    stamp += fraction;
    return stamp.substr(0, InitializationVectorLength);
}
