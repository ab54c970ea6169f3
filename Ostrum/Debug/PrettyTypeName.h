#pragma once
// The readable name of a type ("Toy::Machine_"), for log lines.

#include "Ostrum/Debug/Debug.h"

#include <string>
#include <typeinfo>

namespace Zyr {

template <class T>
std::string PrettyTypeName()
{
    const std::string raw = typeid(T).name();
    const std::string pretty = demangle(raw);
    return pretty == "failed" ? raw : pretty;
}

} // namespace Zyr
