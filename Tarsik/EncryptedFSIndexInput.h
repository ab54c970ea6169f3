#pragma once
// The reading side of Lucene::EncryptedFSDirectory.
//
// EncryptedInputFile is one open index file with its decrypting stream and
// the stream's position; an EncryptedFSIndexInput and all its clones share
// one, and every read holds the file's lock, so clones may read from several
// threads at once (each with its own buffer and file pointer).
//
// A read that hits the end of the file leaves the stream failed for good:
// every later re-positioning of that file throws IOException. Lucene++ only
// asks for bytes below the length taken at open, so this shows a damaged or
// truncated file.

#include "Tarsik/IndexFileKey.h"

#include <lucene++/LuceneHeaders.h>
#include <lucene++/BufferedIndexInput.h>

class AesDecryptionStream;

namespace Lucene {

class EncryptedInputFile : public LuceneObject {
public:
    // Throws FileNotFoundException with the path when the file is missing
    // or cannot be opened.
    EncryptedInputFile(const String& path, const IndexFileKeyPtr& key);
    ~EncryptedInputFile() override;

    LUCENE_CLASS(EncryptedInputFile);

    static const int32_t FILE_EOF;
    static const int32_t FILE_ERROR;

    // Throws IOException (empty message) when the stream cannot seek there.
    void setPosition(int64_t position);
    int64_t getPosition() const { return position_; }
    int64_t getLength() const { return length_; }
    // The number of bytes read (fewer at the end), FILE_EOF once the end was
    // reached, FILE_ERROR when reading threw.
    int32_t read(uint8_t* b, int32_t offset, int32_t length);

private:
    boost::shared_ptr<AesDecryptionStream> stream_;
    int64_t position_ = 0;
    int64_t length_ = 0;
};

using EncryptedInputFilePtr = boost::shared_ptr<EncryptedInputFile>;

class EncryptedFSIndexInput : public BufferedIndexInput {
public:
    // Only for clone().
    EncryptedFSIndexInput();
    EncryptedFSIndexInput(const String& path, const IndexFileKeyPtr& key, int32_t bufferSize, int32_t chunkSize);
    ~EncryptedFSIndexInput() override;

    LUCENE_CLASS(EncryptedFSIndexInput);

    LuceneObjectPtr clone(const LuceneObjectPtr& other = LuceneObjectPtr()) override;
    // Nothing to do: the file closes when the input and its clones are gone.
    void close() override;
    int64_t length() override;
    // A string whose length is negative or runs past the end of the file
    // throws CorruptIndexException before anything is allocated: a damaged
    // or wrongly decrypted file must not make Lucene++ allocate from
    // garbage.
    String readString() override;

protected:
    void readInternal(uint8_t* b, int32_t offset, int32_t length) override;
    // Nothing to do: readInternal positions the file.
    void seekInternal(int64_t pos) override;

private:
    String path_;
    EncryptedInputFilePtr file_;
    int32_t chunkSize_ = 0;
};

} // namespace Lucene
