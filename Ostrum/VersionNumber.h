#pragma once
// VersionNumber: a dotted four-part version (major.minor.revision.build),
// ordered part by part as signed numbers. An immutable value.

#include <boost/shared_ptr.hpp>

#include <cstdint>
#include <string>

class VersionNumber;
using VersionNumberPtr = boost::shared_ptr<VersionNumber>;

class VersionNumber {
public:
    VersionNumber(std::int32_t major, std::int32_t minor, std::int32_t revision, std::int32_t build);

    // Never fails: missing parts are 0, parts that are not whole numbers
    // read as 0 (and are logged), parts after the fourth are ignored.
    static VersionNumberPtr read(const std::string& text);

    std::int32_t getMajor() const { return major_; }
    std::int32_t getMinor() const { return minor_; }
    std::int32_t getRevision() const { return revision_; }
    std::int32_t getBuild() const { return build_; }

    bool operator<(const VersionNumber& other) const;
    // Each is false for an empty pointer.
    bool equals(const VersionNumberPtr& other) const;
    bool isLessThan(const VersionNumberPtr& other) const;
    bool isGreaterOrEqualTo(const VersionNumberPtr& other) const;

private:
    std::int32_t major_;
    std::int32_t minor_;
    std::int32_t revision_;
    std::int32_t build_;
};
