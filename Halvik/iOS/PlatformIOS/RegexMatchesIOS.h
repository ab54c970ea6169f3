#pragma once
// The matches of one Regex search: the engine's results (UTF-16 ranges of
// each match and its groups) and the searched text. A match is built on
// access, its positions turned into character offsets: a bound that falls
// inside a character moves outward to that character's edge. Read-only
// once made; any thread may read it.

#include "Halvik/Util/Regex.h"

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace Halvik {

class Regex::RegexGroupIOS : public RegexGroup {
public:
    RegexGroupIOS(int64_t start, int64_t end, std::string text)
        : start_(start), end_(end), text_(std::move(text))
    {
    }
    int64_t start() const override { return start_; }
    int64_t end() const override { return end_; }
    std::string text() const override { return text_; }

private:
    int64_t start_;
    int64_t end_;
    std::string text_;
};

class Regex::RegexMatchIOS : public RegexMatch {
public:
    RegexMatchIOS(int64_t start, int64_t end, std::string text,
                  std::vector<std::shared_ptr<const RegexGroup>> groups)
        : start_(start), end_(end), text_(std::move(text)), groups_(std::move(groups))
    {
    }
    int64_t start() const override { return start_; }
    int64_t end() const override { return end_; }
    std::string text() const override { return text_; }
    std::vector<std::shared_ptr<const RegexGroup>> groups() const override { return groups_; }

private:
    int64_t start_;
    int64_t end_;
    std::string text_;
    std::vector<std::shared_ptr<const RegexGroup>> groups_;
};

class Regex::RegexMatchesIOS : public RegexMatches {
public:
    // UTF-16 [start, end) of the match, then of each capture group; a group
    // that took no part in the match is (-1, -1) and is reported as empty
    // text at the match's start.
    using Ranges = std::vector<std::pair<int32_t, int32_t>>;

    RegexMatchesIOS(std::string input, std::vector<Ranges> matches);
    ~RegexMatchesIOS() override;

    std::shared_ptr<const RegexMatch> operator[](int64_t index) const override;
    int64_t count() const override { return int64_t(matches_.size()); }
    bool wholeStringMatches() const override;
    bool hasMatch() const override { return count() > 0; }

    const std::string& input() const { return input_; }

private:
    struct Text;
    std::vector<Ranges> matches_;
    std::string input_;
    std::unique_ptr<const Text> text_;
};

} // namespace Halvik
