#pragma once
// Zyr::contains: whether a sequence of shared pointers holds one equal to
// the given pointer, walking from the front. Two pointers are equal when
// both are empty or both point to objects that compare equal; an empty and
// a non-empty pointer never are.

#include <boost/shared_ptr.hpp>

#include <algorithm>

namespace Zyr {

template <class Sequence, class T>
bool contains(const Sequence& sequence, const boost::shared_ptr<T>& wanted)
{
    return std::any_of(sequence.begin(), sequence.end(), [&wanted](const auto& element) {
        if (!element || !wanted) {
            return !element && !wanted;
        }
        return *element == *wanted;
    });
}

} // namespace Zyr
