#include "Halvik/Util/RegexProtocol.h"

#include "Halvik/Util/StringExtensions.h"

namespace Halvik {

std::vector<std::shared_ptr<const RegexMatch>> RegexMatches::asArray() const
{
    std::vector<std::shared_ptr<const RegexMatch>> all;
    const int64_t n = count();
    all.reserve(size_t(n));
    for (int64_t i = 0; i < n; ++i) {
        all.push_back((*this)[i]);
    }
    return all;
}

std::string RegexProtocol::replaceMatches(const std::string& input,
                                          const std::function<std::string(const RegexMatch&)>& replacer) const
{
    using StringExtensions::subString;
    const auto matches = match(input);
    if (!matches->hasMatch()) {
        return input;
    }
    std::string result;
    int64_t position = 0;
    for (int64_t i = 0; i < matches->count(); ++i) {
        const auto m = (*matches)[i];
        if (!m) {
            continue;
        }
        if (m->start() > position) {
            result += subString(input, position, m->start());
        }
        result += replacer(*m);
        position = m->end();
    }
    return result + subString(input, position);
}

} // namespace Halvik
