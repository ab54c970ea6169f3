#pragma once
// What the generated wrapper classes share: the handle of an argument, the
// inert wrapper of a make declared always present, and the iteration of a
// collection class, which reads size() again at every step (a sentinel end,
// not a snapshot), so elements appended while it runs are visited.

#include "Pontrel/helpers/BasePtrWrapper.h"

#include <cstdint>
#include <iterator>
#include <memory>

namespace Pontrel {

// An absent wrapper passes the empty handle; the wrapper keeps its own.
template <class T>
Handle handleOf(const std::shared_ptr<T>& wrapper)
{
    return wrapper ? wrapper->ptr : NULLPTR;
}

// A make declared always present gives a wrapper over the empty handle,
// which owns nothing, where the core made nothing.
template <class T>
std::shared_ptr<T> presentOrInert(std::shared_ptr<T> made)
{
    return made ? made : std::make_shared<T>(NULLPTR);
}

struct SequenceEnd {};

template <class Sequence>
class SequenceIterator {
public:
    using difference_type = std::ptrdiff_t;
    using value_type = decltype(std::declval<const Sequence&>().at(0));

    SequenceIterator() = default;
    explicit SequenceIterator(const Sequence* sequence) : sequence_(sequence) {}

    value_type operator*() const { return sequence_->at(index_); }
    SequenceIterator& operator++()
    {
        ++index_;
        return *this;
    }
    SequenceIterator operator++(int)
    {
        SequenceIterator before = *this;
        ++index_;
        return before;
    }
    bool operator==(SequenceEnd) const { return index_ >= sequence_->size(); }

private:
    const Sequence* sequence_ = nullptr;
    std::int32_t index_ = 0;
};

} // namespace Pontrel
