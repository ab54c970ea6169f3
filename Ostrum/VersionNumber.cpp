#include "Ostrum/VersionNumber.h"

#include "Ostrum/StringUtil.h"

#include <boost/make_shared.hpp>

#include <tuple>

VersionNumber::VersionNumber(std::int32_t major, std::int32_t minor, std::int32_t revision, std::int32_t build)
    : major_(major)
    , minor_(minor)
    , revision_(revision)
    , build_(build)
{
}

VersionNumberPtr VersionNumber::read(const std::string& text)
{
    std::int32_t parts[4] = {0, 0, 0, 0};
    const std::vector<std::string> pieces = StringUtil::split(text, ".");
    for (std::size_t i = 0; i < pieces.size() && i < 4; ++i) {
        parts[i] = StringUtil::stringToInt(pieces[i]);
    }
    return boost::make_shared<VersionNumber>(parts[0], parts[1], parts[2], parts[3]);
}

bool VersionNumber::operator<(const VersionNumber& other) const
{
    return std::tie(major_, minor_, revision_, build_)
         < std::tie(other.major_, other.minor_, other.revision_, other.build_);
}

bool VersionNumber::equals(const VersionNumberPtr& other) const
{
    return other && major_ == other->major_ && minor_ == other->minor_ && revision_ == other->revision_
        && build_ == other->build_;
}

bool VersionNumber::isLessThan(const VersionNumberPtr& other) const
{
    return other && *this < *other;
}

bool VersionNumber::isGreaterOrEqualTo(const VersionNumberPtr& other) const
{
    return other && !(*this < *other);
}
