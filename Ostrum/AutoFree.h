#pragma once
// AutoFree<T>: the single owner of one C object, released when the owner
// goes with the free function of its type: xmlFreeDoc for a parsed libxml2
// document, xmlXPathFreeContext and xmlXPathFreeObject for XPath contexts and
// results, std::free for anything else. The function is chosen by the
// pointee type alone (AutoFreeRelease<T>), so every owner of one type frees
// alike. A null owner frees nothing; dereferencing it throws NullDereference.
// Not copyable; one thread at a time.

#include "Ostrum/ExceptionBase.h"

#include <cstdlib>

struct _xmlDoc;
struct _xmlXPathContext;
struct _xmlXPathObject;

template <class T>
struct AutoFreeRelease {
    static void release(T* p) { std::free(p); }
};

template <>
struct AutoFreeRelease<_xmlDoc> {
    static void release(_xmlDoc* p);
};

template <>
struct AutoFreeRelease<_xmlXPathContext> {
    static void release(_xmlXPathContext* p);
};

template <>
struct AutoFreeRelease<_xmlXPathObject> {
    static void release(_xmlXPathObject* p);
};

template <class T>
class AutoFree {
public:
    class AutoFreeException : public Zyr::ExceptionBase {};
    class NullDereference : public AutoFreeException {};

    // Takes ownership; the pointer may be null.
    explicit AutoFree(T* p) : p_(p) {}
    ~AutoFree()
    {
        if (p_ != nullptr) {
            AutoFreeRelease<T>::release(p_);
        }
    }
    AutoFree(const AutoFree&) = delete;
    AutoFree& operator=(const AutoFree&) = delete;

    T* operator->() const
    {
        if (p_ == nullptr) {
            BOOST_THROW_EXCEPTION(NullDereference());
        }
        return p_;
    }

    // The owned pointer, which may be null; ownership stays here.
    T* get() const { return p_; }
    explicit operator bool() const { return p_ != nullptr; }

private:
    T* p_;
};
