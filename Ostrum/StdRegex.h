#pragma once
// <regex> for the project's own code. GCC 12's libstdc++ regex compiler,
// built with AddressSanitizer, draws a false -Wmaybe-uninitialized from its
// own std::function moves (GCC bug 105616): the warning is silenced for the
// library's header only, never for the code that uses it. Include this
// before any other path to <regex> in a file, or the silence comes too late.

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#include <regex>
#pragma GCC diagnostic pop
