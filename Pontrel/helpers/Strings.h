#pragma once
// Texts across the C interface: in as a zero-terminated UTF-8 copy valid for
// the call, out as a malloc'ed copy the bridge frees at once.

#include <memory>
#include <string>
#include <vector>

namespace Pontrel {

// The text, freed with free(); the empty text for a null pointer (nothing
// freed). Bytes that are not UTF-8 are kept as they are.
std::string fromCStrAndFree(const char* text);

// The text's bytes followed by one zero byte. A std::string is its own
// UTF-8 encoding, so this never fails; generated code passes c_str().
std::vector<char> cstr(const std::string& text);

// A text that holds a secret: its whole buffer is overwritten before it is
// freed. Neither copied nor moved, so no other buffer holds it.
class SecretText {
public:
    SecretText() = default;
    explicit SecretText(std::string text) : text_(std::move(text)) {}
    ~SecretText();
    SecretText(const SecretText&) = delete;
    SecretText& operator=(const SecretText&) = delete;

    const std::string& str() const { return text_; }

private:
    std::string text_;
};

// fromCStrAndFree for a secret: the C copy is overwritten before it is
// freed too.
std::unique_ptr<SecretText> secretFromCStrAndFree(char* text);

} // namespace Pontrel
