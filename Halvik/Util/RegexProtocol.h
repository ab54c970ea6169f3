#pragma once
// The regular-expression interfaces: a compiled expression, the matches of
// one search, one match and one group. Positions are character offsets
// (extended grapheme clusters) into the searched text, so callers can cut
// it with the StringExtensions helpers. Implementations are immutable once
// made and may be read from any thread.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace Halvik {

class RegexGroup {
public:
    virtual ~RegexGroup() = default;
    virtual int64_t start() const = 0;
    virtual int64_t end() const = 0;
    virtual std::string text() const = 0;
};

class RegexMatch {
public:
    virtual ~RegexMatch() = default;
    virtual int64_t start() const = 0;
    virtual int64_t end() const = 0;
    virtual std::string text() const = 0;
    // Group 0 is the whole match, then the capture groups in the order of
    // their opening parentheses.
    virtual std::vector<std::shared_ptr<const RegexGroup>> groups() const = 0;
};

class RegexMatches {
public:
    virtual ~RegexMatches() = default;
    // Null when index is negative or not below count().
    virtual std::shared_ptr<const RegexMatch> operator[](int64_t index) const = 0;
    virtual int64_t count() const = 0;
    // The first match covers the whole searched text.
    virtual bool wholeStringMatches() const = 0;
    virtual bool hasMatch() const = 0;

    std::shared_ptr<const RegexMatch> firstMatch() const { return (*this)[0]; }
    std::vector<std::shared_ptr<const RegexMatch>> asArray() const;
};

class RegexProtocol {
public:
    virtual ~RegexProtocol() = default;
    // All matches in the whole input, left to right, not overlapping.
    virtual std::shared_ptr<const RegexMatches> match(const std::string& input) const = 0;
    // Every match replaced by the template: "$n" inserts group n (0 is the
    // whole match), a backslash makes the next character literal.
    virtual std::string replaceAll(const std::string& input, const std::string& replacement) const = 0;

    // Every match replaced by the replacer's text for it, called once per
    // match in input order; the text around matches is copied unchanged.
    std::string replaceMatches(const std::string& input,
                               const std::function<std::string(const RegexMatch&)>& replacer) const;
};

} // namespace Halvik
