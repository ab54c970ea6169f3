// The encrypted file format: the counter-mode filters against the published
// NIST vector and an independent computation of the keystream, and the file
// streams over real files.

#include "Keldar/Security/AesCtrKeystream.h"
#include "Keldar/Security/AesDecryptionFilter.h"
#include "Keldar/Security/AesEncryptionFilter.h"
#include "Keldar/Security/SeekableFilterTags.h"
#include "Keldar/Security/InputStream.h"
#include "Keldar/Security/OutputStream.h"

#include "Keldar/Data/LocalStorage.h"
#include "Keldar/Security/Crypto.h"
#include "Keldar/Security/KeyList.h"
#include "TestSupport/Core/CoreLogCapture.h"
#include "TestSupport/TestSupport.h"

#include <boost/filesystem/operations.hpp>
#include <boost/iostreams/device/file.hpp>
#include <boost/iostreams/filtering_stream.hpp>
#include <cryptopp/aes.h>
#include <cryptopp/modes.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <vector>
#include <string>

using Zyr::Crypto::AesKey;
using VelmorTest::readFile;
using VelmorTest::writeFile;

namespace {

// Turns pairs of hex digits into bytes: "6bc1" gives 0x6b, 0xc1. The bound i + 1 < size ignores an
// odd last digit, and std::stoi throws if a pair does not start with a hex digit.
std::string fromHex(const std::string& hex)
{
    std::string bytes;
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2) {
        bytes += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
    }
    return bytes;
}

// The pointer borrows the string's storage, so the string must outlive its use and, when passed as
// a counter block, hold 16 bytes.
const std::uint8_t* bytesOf(const std::string& s)
{
    return reinterpret_cast<const std::uint8_t*>(s.data());
}

// NIST SP 800-38A, F.5.5 CTR-AES256.Encrypt.
const std::string nistKey = fromHex("603deb1015ca71be2b73aef0857d77811f352c073b6108d72d9810a30914dff4");
// The last byte is ff, so the second block already needs a carry: ...fe ff becomes ...ff 00.
const std::string nistCounter = fromHex("f0f1f2f3f4f5f6f7f8f9fafbfcfdfeff");
const std::string nistPlain = fromHex("6bc1bee22e409f96e93d7e117393172aae2d8a571e03ac9c9eb76fac45af8e51"
                                      "30c81c46a35ce411e5fbc1191a0a52eff69f2445df4f9b17ad2b417be66c3710");
const std::string nistCipher = fromHex("601ec313775789a5b7a7f504bbf3d228f443e3ca4d62b59aca84e990cacaf5c5"
                                       "2b0930daa23de94ce87017ba2d84988ddfc9c58db67aada613c2dd08457941a6");

// std::mt19937 yields the same sequence for a seed on every platform, so failures can be repeated.
// Another seed gives different data, as the patch in the seek test needs.
std::string randomBytes(std::size_t n, unsigned seed = 7)
{
    std::mt19937 random(seed);
    std::string bytes(n, '\0');
    for (char& c : bytes) {
        c = static_cast<char>(random());
    }
    return bytes;
}

// Encrypts through the filter over a file, in pieces of the given size.
void encryptToFile(const boost::filesystem::path& path, const AesKey& key, const std::string& iv,
                   const std::string& plain, std::size_t piece)
{
    // The filter is pushed before the file, so written bytes are encrypted on their way to it;
    // pushing the device completes the chain.
    boost::iostreams::filtering_stream<boost::iostreams::output_seekable> out;
    out.push(AesEncryptionFilter(key, bytesOf(iv)));
    out.push(boost::iostreams::file_sink(path.string(), std::ios_base::binary));
    // The last piece may be shorter: 80 bytes in pieces of 7 make eleven full pieces and one of 3.
    for (std::size_t offset = 0; offset < plain.size(); offset += piece) {
        out.write(plain.data() + offset, static_cast<std::streamsize>(std::min(piece, plain.size() - offset)));
    }
    // Closing the chain pushes out what it still buffers, so the file is complete when the caller
    // reads it back.
    out.reset();
}

std::string readAll(std::istream& in)
{
    std::string text;
    char buffer[1000];
    // A short last read sets failbit but still delivers bytes, hence the test of gcount. The loop
    // leaves eofbit and failbit set, so a caller must clear() the stream before it seeks again.
    while (in.read(buffer, sizeof buffer) || in.gcount() > 0) {
        text.append(buffer, static_cast<std::size_t>(in.gcount()));
    }
    return text;
}

// The keystream computed block by block: AES(key, IV + j), the IV taken as
// one 128-bit big-endian number.
std::string expectedKeystream(const AesKey& key, std::string counter, std::size_t length)
{
    // ECB on a single block is the bare AES function, so this computation shares no counter-mode
    // code with the filters it checks.
    CryptoPP::ECB_Mode<CryptoPP::AES>::Encryption aes(key.data(), key.size());
    std::string stream;
    while (stream.size() < length) {
        std::string block(16, '\0');
        aes.ProcessData(reinterpret_cast<CryptoPP::byte*>(block.data()), bytesOf(counter), 16);
        stream += block;
        // Adds one to the big-endian number from its last byte. A byte that does not become 0 ends
        // the carry; ff becomes 00 and moves on to the byte before it. Sixteen ff bytes wrap to
        // all zeros.
        for (int i = 15; i >= 0; --i) {
            if (++reinterpret_cast<unsigned char&>(counter[static_cast<std::size_t>(i)]) != 0) {
                break;
            }
        }
    }
    return stream.substr(0, length);
}

class AesCounterModeTest : public ::testing::Test {
protected:
    // GoogleTest builds a new fixture for each test, so tests can reuse file names such as "f"
    // without meeting each other's files.
    VelmorTest::TempDir folder;
};

TEST_F(AesCounterModeTest, FiltersReproduceTheNistVector)
{
    const AesKey key(nistKey.data());
    encryptToFile(folder / "cipher", key, nistCounter, nistPlain, nistPlain.size());
    EXPECT_EQ(readFile(folder / "cipher"), nistCipher);

    boost::iostreams::filtering_stream<boost::iostreams::input_seekable> in;
    in.push(AesDecryptionFilter(key, bytesOf(nistCounter)));
    in.push(boost::iostreams::file_source((folder / "cipher").string(), std::ios_base::binary));
    EXPECT_EQ(readAll(in), nistPlain);

    // The positions jump both ways and lie on, just before and just after 16-byte block edges. 64
    // is the end of the data, where substr and the stream must both give nothing.
    for (std::streamoff position : {17, 15, 16, 32, 0, 63, 64}) {
        // The previous readAll ran into the end; without clear() the seek would fail.
        in.clear();
        in.seekg(position);
        EXPECT_EQ(readAll(in), nistPlain.substr(static_cast<std::size_t>(position))) << position;
    }
}

TEST_F(AesCounterModeTest, TheCounterCarriesThroughAllSixteenBytes)
{
    const AesKey key = Zyr::Crypto::generateKey("carry");
    // The first value carries out of the low eight bytes at its third block, the second crosses
    // that middle at its second block, and the third wraps the whole counter to zero at its second
    // block. A counter of just 64 bits would fail on each of them.
    const std::string counters[] = {
        fromHex("0000000000000000fffffffffffffffe"),
        fromHex("00000000000000ffffffffffffffffff"),
        fromHex("ffffffffffffffffffffffffffffffff"),
    };
    for (const std::string& counter : counters) {
        // Encrypting zeros leaves the bare keystream in the file, since x ^ 0 = x. Pieces of 7
        // also make writes straddle block edges: the third covers bytes 14 to 20.
        const std::string zeros(80, '\0');
        encryptToFile(folder / "stream", key, counter, zeros, 7);
        EXPECT_EQ(readFile(folder / "stream"), expectedKeystream(key, counter, zeros.size()));
    }
}

TEST_F(AesCounterModeTest, WritingInPiecesOrAtOnceGivesTheSameFile)
{
    const std::string plain = randomBytes(100);
    for (const char* name : {"once", "pieces"}) {
        // The last argument names the file that the counter block is derived from. Both outputs
        // pass the same one, otherwise their bytes would differ even with equal writes.
        OutputStream out(folder / name, std::ios_base::out | std::ios_base::binary, Zyr::Crypto::Default,
                         folder / "same-name");
        if (std::string(name) == "once") {
            out.get().write(plain.data(), 100);
        } else {
            out.get().write(plain.data(), 10);
            // This write starts at byte 10 of the first keystream block, so the filter must
            // remember its place inside a block between calls.
            out.get().write(plain.data() + 10, 90);
        }
    }
    const std::string once = readFile(folder / "once");
    EXPECT_EQ(once.size(), plain.size());
    // Guards against a pass-through: two unencrypted files would satisfy the other comparisons as
    // well.
    EXPECT_NE(once, plain);
    EXPECT_EQ(readFile(folder / "pieces"), once);
}

TEST_F(AesCounterModeTest, AFileDecryptsUnderTheNameItsCounterBlockCameFrom)
{
    const std::string plain = randomBytes(1000);
    {
        // The bytes go to "A" while the counter block comes from the name "sub/B". The file is
        // later read as "B" directly in the folder, so this also demands that the directory part
        // plays no role.
        OutputStream out(folder / "A", std::ios_base::out, Zyr::Crypto::Default, folder / "sub" / "B");
        out.get() << plain;
    }
    // Reading takes the counter block from the file's own name, so the file must bear the name it
    // was encrypted for before it is opened.
    boost::filesystem::rename(folder / "A", folder / "B");
    InputStream back(folder / "B", std::ios_base::in, Zyr::Crypto::Default);
    EXPECT_EQ(back.readToString(), plain);

    boost::filesystem::copy_file(folder / "B", folder / "C");
    // "C" holds the same bytes under another name and hence gets another keystream. Counter mode
    // carries no integrity check: the result is wrong text of the right length, not an error.
    InputStream other(folder / "C", std::ios_base::in, Zyr::Crypto::Default);
    const std::string wrong = other.readToString();
    EXPECT_EQ(wrong.size(), plain.size());
    EXPECT_NE(wrong, plain);
}

TEST_F(AesCounterModeTest, ReadsAfterSeeksEqualReadsFromTheStart)
{
    const std::string plain = randomBytes(100000);
    {
        OutputStream out(folder / "big", std::ios_base::out, Zyr::Crypto::Default, folder / "big");
        out.get() << plain;
    }
    InputStream in(folder / "big", std::ios_base::in, Zyr::Crypto::Default);
    // Besides the AES block edges this tries both sides of 16384. 99999 leaves one byte and 100000
    // leaves none, yet the seek to the very end must still succeed.
    for (std::streamoff position : {17, 15, 16, 32, 0, 16383, 16384, 16385, 50001, 99999, 100000}) {
        in.get().clear();
        in.get().seekg(position);
        ASSERT_TRUE(in.good()) << position;
        EXPECT_EQ(readAll(in.get()), plain.substr(static_cast<std::size_t>(position))) << position;
    }
    // Seeking back and forth inside what was just read.
    in.get().clear();
    in.get().seekg(40000);
    std::string part(100, '\0');
    in.get().read(part.data(), 100);
    // The read ended at 40100, so going back 150 lands on 39950, before the start of that read.
    in.get().seekg(-150, std::ios_base::cur);
    in.get().read(part.data(), 100);
    EXPECT_EQ(part, plain.substr(39950, 100));
    // Ten bytes before the end of 100000 is 99990. A seek from the end needs the length of the
    // plaintext, which equals that of the file.
    in.get().seekg(-10, std::ios_base::end);
    EXPECT_EQ(readAll(in.get()), plain.substr(99990));
}

// Pieces smaller than the stream's buffer, as large and larger, in every
// order, give the file that one write gives, and read back in pieces of
// every size, with seeks inside and outside what was read last.
TEST_F(AesCounterModeTest, PiecesAroundTheBufferSizeWriteAndReadAsOne)
{
    const std::size_t buffer = static_cast<std::size_t>(Zyr::FILTER_CHAIN_BUFFER_SIZE);
    // The length is chosen relative to the buffer, so the data spans several fillings whatever
    // value the constant has.
    const std::string plain = randomBytes(5 * buffer + 12345);
    const std::vector<std::size_t> pieces = {1, 1000, buffer, 3 * buffer + 7, buffer - 1, 2, buffer + 1};
    for (const Zyr::Crypto::KeyType keyType : {Zyr::Crypto::Default, Zyr::Crypto::Unencrypted}) {
        SCOPED_TRACE(static_cast<int>(keyType));
        {
            OutputStream once(folder / "once", std::ios_base::out, keyType, folder / "same-name");
            once.get().write(plain.data(), static_cast<std::streamsize>(plain.size()));
            // Both streams are open side by side with the same name for the counter; the enclosing
            // block closes them before the files are compared.
            OutputStream inPieces(folder / "pieces", std::ios_base::out, keyType, folder / "same-name");
            std::size_t done = 0;
            for (std::size_t i = 0; done < plain.size(); ++i) {
                const std::size_t count = std::min(pieces[i % pieces.size()], plain.size() - done);
                inPieces.get().write(plain.data() + done, static_cast<std::streamsize>(count));
                // The position must count the bytes accepted so far, including those that may
                // still wait in a buffer, and asking for it must not disturb the following writes.
                EXPECT_EQ(inPieces.get().tellp(), static_cast<std::streamoff>(done + count));
                done += count;
            }
        }
        ASSERT_EQ(readFile(folder / "once").size(), plain.size());
        EXPECT_EQ(readFile(folder / "pieces"), readFile(folder / "once"));
        // The reader derives the counter from the name, so the file has to be called "same-name"
        // first. In the second round the rename replaces the file of the first.
        boost::filesystem::rename(folder / "pieces", folder / "same-name");

        InputStream in(folder / "same-name", std::ios_base::in, keyType);
        std::string back;
        std::size_t done = 0;
        for (std::size_t i = 0; done < plain.size(); ++i) {
            // Starting three places further in the list, at 3 * buffer + 7, keeps the reads from
            // lining up with the writes.
            std::string part(pieces[(i + 3) % pieces.size()], '\0');
            in.get().read(part.data(), static_cast<std::streamsize>(part.size()));
            ASSERT_FALSE(in.get().bad());
            // The last read may come up short; cutting to gcount keeps its padding zeros out of
            // the comparison.
            part.resize(static_cast<std::size_t>(in.get().gcount()));
            back += part;
            done += part.size();
            if (!part.empty()) {
                // After a short read the stream is at end and failed, and tellg then answers -1
                // instead of a position.
                EXPECT_EQ(in.get().tellg(), in.get().eof() ? std::streamoff(-1) : static_cast<std::streamoff>(done));
            }
        }
        EXPECT_EQ(back, plain);
        // Even the furthest read, from 4 * buffer over buffer + 10 bytes, ends before the data
        // does, so no read here hits the end and the relative seek below starts from a good
        // stream.
        for (const std::size_t position : {buffer + 5, std::size_t(3), 4 * buffer, 4 * buffer - 100, buffer * 2 + 1}) {
            in.get().clear();
            in.get().seekg(static_cast<std::streamoff>(position));
            std::string part(buffer + 10, '\0');
            in.get().read(part.data(), static_cast<std::streamsize>(part.size()));
            EXPECT_EQ(part, plain.substr(position, part.size())) << position;
            // Steps back over the last 20 bytes of the part just read, a place that is likely
            // still buffered, and reads them again.
            in.get().seekg(-20, std::ios_base::cur);
            std::string tail(20, '\0');
            in.get().read(tail.data(), 20);
            EXPECT_EQ(tail, plain.substr(position + part.size() - 20, 20)) << position;
        }
    }
}

// The keystream at any position, after any seek, is Crypto++'s counter
// mode's (a whole 128-bit counter), also where the counter wraps.
TEST_F(AesCounterModeTest, TheKeystreamIsStandardCounterModeAfterAnySeek)
{
    std::uint8_t keyBytes[32];
    for (std::size_t i = 0; i < sizeof keyBytes; ++i) {
        keyBytes[i] = static_cast<std::uint8_t>(i * 7 + 1);
    }
    const Zyr::Crypto::AesKey key(keyBytes);
    std::uint8_t nearWrap[16];
    std::memset(nearWrap, 0xff, sizeof nearWrap);
    // The counter starts at ...fd, so blocks 0 to 2 use fd, fe and ff, and block 3, from byte 48
    // on, uses the wrapped value zero.
    nearWrap[15] = 0xfd;
    std::uint8_t counting[16];
    for (std::size_t i = 0; i < sizeof counting; ++i) {
        counting[i] = static_cast<std::uint8_t>(i);
    }
    for (const std::uint8_t* iv : {static_cast<const std::uint8_t*>(nearWrap), static_cast<const std::uint8_t*>(counting)}) {
        // One object serves all the positions, so each seek starts from the state the last round
        // left, while the reference is built anew each time. Going from 4095 back to 40 tests a
        // backward seek.
        AesCtrKeystream keystream(key, iv);
        for (const std::uint64_t position : {0ull, 1ull, 15ull, 16ull, 17ull, 4095ull, 40ull, (1ull << 20) + 5, 3ull}) {
            for (const std::size_t length : {std::size_t(1), std::size_t(15), std::size_t(16), std::size_t(33), std::size_t(5000)}) {
                keystream.seek(position);
                std::vector<std::uint8_t> ours(length, 0);
                // Input and output are the same buffer, so processing in place is covered too;
                // with zeros as input the result is the keystream itself.
                keystream.process(ours.data(), ours.data(), length);
                EXPECT_EQ(keystream.position(), position + length);
                CryptoPP::CTR_Mode<CryptoPP::AES>::Encryption reference(keyBytes, sizeof keyBytes, iv, 16);
                reference.Seek(position);
                std::vector<std::uint8_t> expected(length, 0);
                reference.ProcessData(expected.data(), expected.data(), length);
                EXPECT_EQ(ours, expected) << position << " " << length;
                // Going on from there without a seek.
                std::vector<std::uint8_t> more(21, 0);
                // These 21 bytes follow on from wherever the last call stopped. After position 0
                // and length 33 that is one byte into block 2, so the unused rest of a block must
                // have been kept.
                keystream.process(more.data(), more.data(), more.size());
                std::vector<std::uint8_t> expectedMore(21, 0);
                reference.ProcessData(expectedMore.data(), expectedMore.data(), expectedMore.size());
                EXPECT_EQ(more, expectedMore) << position << " " << length;
            }
        }
    }
}

TEST_F(AesCounterModeTest, AskingForThePositionChangesNothing)
{
    const std::string plain = randomBytes(5000);
    {
        OutputStream out(folder / "f", std::ios_base::out, Zyr::Crypto::Default, folder / "f");
        out.get().write(plain.data(), 1234);
        // 1234 is 77 * 16 + 2, so the question comes two bytes into a block. If tellp moved the
        // keystream, everything after it would decrypt wrongly.
        EXPECT_EQ(out.get().tellp(), 1234);
        out.get().write(plain.data() + 1234, 5000 - 1234);
    }
    InputStream in(folder / "f", std::ios_base::in, Zyr::Crypto::Default);
    std::string head(777, '\0');
    in.get().read(head.data(), 777);
    // Asks again in the middle of a block, 777 being 48 * 16 + 9; the rest must join on to the
    // head without a gap or repeat.
    EXPECT_EQ(in.get().tellg(), 777);
    EXPECT_EQ(head + readAll(in.get()), plain);
}

TEST_F(AesCounterModeTest, WritesAfterASeekLandAtTheirPosition)
{
    std::string plain = randomBytes(300);
    const std::string patch = randomBytes(40, 11);
    {
        OutputStream out(folder / "f", std::ios_base::out, Zyr::Crypto::Default, folder / "f");
        out.get() << plain;
        // Byte 37 is offset 5 of block 2, so the keystream has to be moved there together with the
        // file position. The patch covers bytes 37 to 76; those around it must stay as written.
        out.get().seekp(37);
        out.get() << patch;
    }
    plain.replace(37, patch.size(), patch);
    InputStream in(folder / "f", std::ios_base::in, Zyr::Crypto::Default);
    EXPECT_EQ(in.readToString(), plain);
}

TEST_F(AesCounterModeTest, PlainKeyTypesPassTheBytesThrough)
{
    const std::string plain = randomBytes(3000);
    {
        OutputStream out(folder / "plain", std::ios_base::out, Zyr::Crypto::Unencrypted, folder / "plain");
        out.get() << plain;
        out.flush();
        // The stream is still open here, so flush itself must have brought all bytes to the file.
        EXPECT_EQ(readFile(folder / "plain"), plain);
    }
    InputStream in(folder / "plain", std::ios_base::in, Zyr::Crypto::Unencrypted);
    EXPECT_EQ(in.readToString(), plain);
}

TEST_F(AesCounterModeTest, AnEmptyPlaintextIsAnEmptyFile)
{
    { OutputStream out(folder / "empty", std::ios_base::out, Zyr::Crypto::Default, folder / "empty"); }
    // The format has no header: the counter block comes from the name, and ciphertext is exactly
    // as long as plaintext.
    EXPECT_EQ(boost::filesystem::file_size(folder / "empty"), 0u);
    InputStream in(folder / "empty", std::ios_base::in, Zyr::Crypto::Default);
    EXPECT_EQ(in.readToString(), "");
}

TEST_F(AesCounterModeTest, ReadToStringDropsOnlyACompleteByteOrderMark)
{
    // A mark counts only when all three bytes stand at the start: two of them, or a mark after
    // "ABC", stay in the text. The literals are split because a hex escape takes all hex digits
    // that follow, so "\xBF" "AB" written as one would swallow the letters.
    const struct {
        std::string file;
        std::string text;
    } cases[] = {
        {"\xEF\xBB\xBF" "AB", "AB"}, {"\xEF\xBB" "A", "\xEF\xBB" "A"}, {"\xEF\xBB\xBF", ""},
        {"A", "A"}, {"AB", "AB"}, {"", ""}, {"\xEF\xBB", "\xEF\xBB"}, {"ABC\xEF\xBB\xBF", "ABC\xEF\xBB\xBF"},
    };
    for (Zyr::Crypto::KeyType keyType : {Zyr::Crypto::Unencrypted, Zyr::Crypto::Default}) {
        for (const auto& c : cases) {
            {
                OutputStream out(folder / "text", std::ios_base::out, keyType, folder / "text");
                out.get() << c.file;
            }
            InputStream in(folder / "text", std::ios_base::in, keyType);
            EXPECT_EQ(in.readToString(), c.text) << int(keyType) << " " << c.file;
        }
    }
}

TEST_F(AesCounterModeTest, AMissingFileByKeyTypeGivesAFailedStreamAndALogLine)
{
    VelmorTest::CoreLogCapture capture;
    // Opened by key type, a missing file does not throw; the caller has to ask good(). The next
    // test shows that an explicit key throws instead.
    InputStream in(folder / "missing", std::ios_base::in, Zyr::Crypto::NodeState);
    EXPECT_FALSE(in.good());
    const auto lines = capture.onChannel("AesDecryptionStream");
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].level, "ERROR");
    // The text includes the number of NodeState, so renumbering KeyType breaks this test. errno 2
    // is ENOENT, which must be read before another call can overwrite it.
    EXPECT_EQ(lines[0].message, "Couldn't open " + (folder / "missing").string()
                                    + " for reading (and then decryption) with keyType 3 errno=2 "
                                      "strerror=No such file or directory");
}

TEST_F(AesCounterModeTest, FilesThatDoNotOpenWithAKeyOrForWritingThrow)
{
    const AesKey key = Zyr::Crypto::generateKey("explicit");
    EXPECT_THROW(InputStream(folder / "missing", std::ios_base::in, key), LocalStorage::FileOpenError);

    // The capture starts after the failed read, so it collects what the two failed writes log.
    VelmorTest::CoreLogCapture capture;
    EXPECT_THROW(OutputStream(folder / "no-folder" / "f", std::ios_base::out, key, folder / "f"),
                 LocalStorage::FileOpenError);
    // For writing, opening by key type throws as well, unlike for reading.
    EXPECT_THROW(OutputStream(folder / "no-folder" / "f", std::ios_base::out, Zyr::Crypto::Default, folder / "f"),
                 LocalStorage::FileOpenError);
    const auto lines = capture.onChannel("AesEncryptionStream");
    // The two failed opens log four lines together; the wording is compared for the first two.
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[0].message, "Errno 2");
    EXPECT_EQ(lines[1].message, "Err string No such file or directory");
}

TEST_F(AesCounterModeTest, AWrongKeyGivesWrongBytesOfTheRightCount)
{
    const std::string plain = randomBytes(500);
    {
        OutputStream out(folder / "f", std::ios_base::out, Zyr::Crypto::generateKey("right"), folder / "f");
        out.get() << plain;
    }
    // The key is generated a second time from the same text, so generateKey must give the same
    // result for the same input.
    InputStream right(folder / "f", std::ios_base::in, Zyr::Crypto::generateKey("right"));
    EXPECT_EQ(right.readToString(), plain);
    // A wrong key is not noticed by the stream: a caller gets as many bytes as expected, but
    // meaningless ones.
    InputStream wrong(folder / "f", std::ios_base::in, Zyr::Crypto::generateKey("wrong"));
    const std::string bytes = wrong.readToString();
    EXPECT_EQ(bytes.size(), plain.size());
    EXPECT_NE(bytes, plain);
}

TEST_F(AesCounterModeTest, StreamsCanBeLockedByTheirUsers)
{
    writeFile(folder / "f", "x");
    InputStream in(folder / "f", std::ios_base::in, Zyr::Crypto::Unencrypted);
    // std::unique_lock works on the stream itself, which therefore has to offer lock, unlock and
    // try_lock.
    std::unique_lock<InputStream> lock(in);
    // The refusal is expected on the very thread that holds the lock, so a recursive lock would
    // fail this test.
    EXPECT_FALSE(in.try_lock());
    lock.unlock();
    EXPECT_TRUE(in.try_lock());
    // Balances the successful try_lock by hand; `lock` gave up its ownership above and will not
    // unlock again when destroyed.
    in.unlock();
}

} // namespace
