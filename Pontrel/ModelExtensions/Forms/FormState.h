#pragma once
// FormState: the state text of a form instance ("new", "draft",
// "submitted", "search"). Any text makes a state; one outside the four
// answers false to every predicate. The predicates compare whole texts,
// with case.

#include <optional>
#include <string>
#include <vector>

namespace Pontrel {

class FormState {
public:
    explicit FormState(std::string rawValue) : rawValue_(std::move(rawValue)) {}

    static std::optional<FormState> makeInstance(const std::optional<std::string>& rawValue);

    // The four known texts; the named states are its elements 0 to 3.
    static const std::vector<std::string>& values();
    static const FormState& New();
    static const FormState& Draft();
    static const FormState& Submitted();
    static const FormState& Search();

    const std::string& rawValue() const { return rawValue_; }
    bool isNew() const { return *this == New(); }
    bool isDraft() const { return *this == Draft(); }
    bool isSubmitted() const { return *this == Submitted(); }
    bool isSearch() const { return *this == Search(); }
    bool isNewOrDraft() const { return isNew() || isDraft(); }

    friend bool operator==(const FormState& a, const FormState& b) { return a.rawValue_ == b.rawValue_; }
    friend bool operator!=(const FormState& a, const FormState& b) { return !(a == b); }

private:
    std::string rawValue_;
};

} // namespace Pontrel
