#pragma once
// Regex: a compiled regular expression in the ICU syntax (Perl-style
// classes and escapes, quantifiers, groups, alternation, anchors) with no
// options: case-sensitive, "." stops at line breaks, "^" and "$" anchor at
// the ends of the whole input. Matching is leftmost-first.
//
// A compiled Regex is immutable; one instance may be used from any number
// of threads at once.

#include "Halvik/Util/BaseError.h"
#include "Halvik/Util/RegexProtocol.h"

#include <cstdint>
#include <memory>
#include <string>

namespace Halvik {

// The engine refused a pattern; the message names the pattern and the reason.
class RegexError : public BaseError {
public:
    using BaseError::BaseError;
};

class Regex : public RegexProtocol {
public:
    class RegexMatchesIOS;
    class RegexMatchIOS;
    class RegexGroupIOS;

    // Throws RegexError for a pattern the engine refuses.
    static std::shared_ptr<Regex> compile(const std::string& pattern);
    // The same with a bound on the work of each match or replaceAll: the
    // engine's steps (roughly milliseconds) over the whole search; past it
    // the call throws RegexError. For patterns that may meet hostile input.
    static std::shared_ptr<Regex> compile(const std::string& pattern, int32_t timeLimit);
    // The text with every pattern metacharacter escaped, so that it matches
    // exactly itself.
    static std::string escape(const std::string& text);

    // Both throw RegexError when the search fails (its time limit passed,
    // say); they never return the matches found until then.
    std::shared_ptr<const RegexMatches> match(const std::string& input) const override;
    std::string replaceAll(const std::string& input, const std::string& replacement) const override;

protected:
    struct Compiled; // the engine's pattern
    explicit Regex(std::shared_ptr<const Compiled> compiled);

private:
    std::shared_ptr<const Compiled> nsregex_;
};

} // namespace Halvik
