#pragma once
// What the bridge's tests share: a slot of the binding table swapped for the
// scope of a test, core objects boxed as the program boxes them, and
// delete slots that count their calls.

#include "Pontrel/generated/Wrappers/Slots.h"
#include "Pontrel/helpers/BasePtrWrapper.h"

#include "Ostrum/Task/CallbackHelper.h"

#include <boost/pointer_cast.hpp>
#include <boost/shared_ptr.hpp>

#include <atomic>
#include <type_traits>

namespace PontrelTest {

// Puts a function in one slot and restores what was there when it goes.
template <class Function>
class SlotSwap {
public:
    SlotSwap(Function& slot, Function replacement) : slot_(slot), original_(slot) { slot_ = replacement; }
    ~SlotSwap() { slot_ = original_; }
    SlotSwap(const SlotSwap&) = delete;
    SlotSwap& operator=(const SlotSwap&) = delete;

    Function original() const { return original_; }

private:
    Function& slot_;
    Function original_;
};

// A box on the object converted to its family's root, as the program makes it.
template <class Root>
Pontrel::Handle boxOf(const boost::shared_ptr<Root>& object)
{
    return new SomePtr{boost::shared_ptr<void>(boost::const_pointer_cast<std::remove_const_t<Root>>(object))};
}

// Counts the calls of one delete slot and passes each on to the program's
// function. One per test program and slot (Tag tells them apart).
template <class Tag>
class CountedDelete {
public:
    explicit CountedDelete(Pontrel::DeleteFunction& slot) : swap_(slot, &CountedDelete::call)
    {
        original_ = swap_.original();
        calls_ = 0;
    }
    int calls() const { return calls_.load(); }

private:
    static void call(Pontrel::Handle handle)
    {
        ++calls_;
        original_(handle);
    }

    SlotSwap<Pontrel::DeleteFunction> swap_;
    static inline std::atomic<int> calls_{0};
    static inline Pontrel::DeleteFunction original_ = nullptr;
};

} // namespace PontrelTest
