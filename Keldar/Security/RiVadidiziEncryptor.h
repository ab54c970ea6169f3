#pragma once
// RiVadidiziEncryptor: writes a text for an outside reader as AES-256-CBC
// with PKCS#7 padding, followed by the 16 characters of the initialisation
// vector. The key is derived from a path's text by build(); the reader owns
// that derivation, and until whoever has it supplies it (setKeyDerivation)
// build() throws KeyDerivationUnavailable instead of making a key up.
// Stateless apart from that process-wide derivation: any thread may use any
// instance.

#include "Ostrum/ExceptionBase.h"

#include <boost/filesystem/path.hpp>

#include <cstddef>
#include <functional>
#include <ostream>
#include <string>

class RiVadidiziEncryptor {
public:
    static constexpr std::size_t KeyLength = 32;
    static constexpr std::size_t InitializationVectorLength = 16;

    class KeyDerivationUnavailable : public Zyr::ExceptionBase {
    public:
        KeyDerivationUnavailable()
            : Zyr::ExceptionBase("The key derivation for files read outside the program is not available")
        {
        }
    };

    // The key from the path's text, then the cipher step; the cipher's and
    // the stream's exceptions pass to the caller.
    void encryptToStream(const boost::filesystem::path& path, const std::string& text, std::ostream& output) const;

    // The cipher step: the ciphertext of the text under the key (32 bytes)
    // with the vector text (16 characters) as IV, then the vector text.
    static void encryptToStream(const std::string& key, const std::string& initializationVector,
                                const std::string& text, std::ostream& output);

    // A key of `length` bytes from the text; throws KeyDerivationUnavailable
    // while no derivation was supplied.
    static std::string build(const std::string& text, std::size_t length);
    // The reader's derivation, from then on used by build (an empty function
    // takes it away again). Any thread.
    using KeyDerivation = std::function<std::string(const std::string& text, std::size_t length)>;
    static void setKeyDerivation(KeyDerivation derivation);
    // The first 16 characters of the local time "%Y%m%d%H%M%S%f" (the
    // last two digits being tenths and hundredths of a second).
    static std::string generateInitializationVector();
};
