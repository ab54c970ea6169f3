#pragma once
// JsonFile: reads JSON values one at a time from a file opened through
// LocalStorage, or from a stream already open, without loading the file
// whole. After a value the stream has also consumed the one character that
// follows it (the writers end each value with a line feed), so a caller can
// go on reading raw data after a JSON header.
//
// A reader is short-lived and used by one thread; copies share the stream
// and its position.

#include "Keldar/JSON/JsonValue.h"
#include "Keldar/JSON/JsonWrapper.h"
#include "Keldar/Security/InputStream.h"
#include "Keldar/Security/KeyType.h"

#include <boost/filesystem/path.hpp>

class JsonFile {
public:
    // Opens the file; when it cannot be opened, logs ERROR on "JsonFile"
    // and reads nothing.
    explicit JsonFile(const boost::filesystem::path& path,
                      Zyr::Crypto::KeyType keyType = Zyr::Crypto::KeyType::NodeState);
    explicit JsonFile(const InputStreamPtr& stream);

    // The next value as a document; empty at the end, on text that does not
    // parse, and for null. A value that is not an object throws.
    JsonWrapperPtr readNext();
    // The elements of the next value, which must be an array (throws
    // otherwise); nothing when the file was not opened.
    JsonArray readArray();

private:
    bool readValue(JsonValue& value);

    InputStreamPtr stream_;
};
