#pragma once
// MultipartFormatter: writes a multipart/form-data body (fixed boundary
// "frontier", CR LF line ends, no preamble, no epilogue) onto an output
// stream whose ownership it shares. Text parts are written unchanged; file
// parts carry the input's bytes in Base64, streamed in 4096-byte reads, so
// memory use does not grow with the file. Call addPart once per part in
// order, then appendLastBoundary once; the formatter never adds the closing
// delimiter itself and keeps no state between calls.
//
// Each operation holds the output stream's lock from its first byte to its
// last (a file part while it reads its whole input), so parts written onto
// one stream from several threads never interleave; the lock is released on
// every path. A stream that went bad during a file part or by the closing
// delimiter is reported as a failed check and then thrown as a
// Zyr::ExceptionBase, so a truncated body is never taken for a whole one; so
// is an input that fails before its end.

#include "Keldar/Security/InputStream.h"
#include "Keldar/Security/OutputStream.h"

#include <string>

class MultipartFormatter {
public:
    // A missing stream is reported as a failed check; each later operation
    // then fails with Zyr::NullPointerException before writing anything.
    explicit MultipartFormatter(OutputStreamPtr outputStream);
    virtual ~MultipartFormatter();

    static std::string boundary();

    // A text part: the value as it is, with its content type.
    void addPart(const std::string& name, const std::string& value, const std::string& contentType);
    // A file part ("bogusName", "application/octet-stream", base64) holding
    // the input's bytes from its position to its end.
    void addPart(const std::string& name, const InputStreamPtr& input);
    // "--frontier--" and CR LF.
    void appendLastBoundary();

private:
    void checkStream(const char* what);

    OutputStreamPtr outputStream_;
};
