#pragma once
// BasePtrWrapper: the base of every wrapper of a core object. A handle is an
// opaque box the program made; the wrapper owns it from construction and
// frees it once, with the delete function its class recorded. Held in a
// std::shared_ptr; neither copied nor moved: moving a handle to another
// wrapper is reading `ptr` and setting it to NULLPTR.

namespace Pontrel {

using Handle = void*;
inline constexpr Handle NULLPTR = nullptr;
using DeleteFunction = void (*)(Handle);

class BasePtrWrapper {
public:
    // Owns the handle but has nothing to free it with.
    explicit BasePtrWrapper(Handle ptr) : ptr(ptr) {}
    BasePtrWrapper(const BasePtrWrapper&) = delete;
    BasePtrWrapper& operator=(const BasePtrWrapper&) = delete;
    // Calls the recorded delete function when it still owns a handle: a
    // virtual call here would reach this class's own deletePtr, so the most
    // derived class's delete is the one recorded at construction.
    virtual ~BasePtrWrapper();

    // The handle, still owned by this wrapper.
    Handle getUnsafePtr() const { return ptr; }
    // Frees the handle once (nothing for NULLPTR) and leaves NULLPTR.
    virtual void deletePtr();

    Handle ptr = NULLPTR;

protected:
    BasePtrWrapper(Handle ptr, DeleteFunction del) : ptr(ptr), delete_(del) {}

private:
    DeleteFunction delete_ = nullptr;
};

} // namespace Pontrel
