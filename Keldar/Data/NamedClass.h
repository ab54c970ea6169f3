#pragma once
// NamedClass<T>: names the class T itself, not the dynamic class of the
// object (every action answers "ActionBase" through NamedClass<ActionBase>).

#include "Ostrum/Debug/Debug.h"

#include <string>
#include <typeinfo>

template <class T>
class NamedClass {
public:
    virtual std::string get_class_name() const { return Zyr::demangle(typeid(T).name()); }
    virtual ~NamedClass() = default;
};
