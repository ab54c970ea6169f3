#include "Pontrel/generated/KeldarFFI/KeldarFFISupport.h"

#include "Ostrum/Debug/Debug.h"
#include "Ostrum/Debug/LastException.h"

#include <cstdlib>
#include <cstring>
#include <exception>
#include <new>

namespace KeldarFFI {

void clearRecord() noexcept
{
    try {
        Zyr::LastException::clearLastException();
    } catch (...) {
    }
}

void storeHandledException()
{
    if (!std::current_exception()) {
        return;
    }
    Zyr::LastException::storeLastException();
}

void reportFailure(const Site& site) noexcept
{
    if (site.throwing) {
        try {
            Zyr::LastException::storeLastException();
        } catch (...) {
        }
    }
    try {
        Zyr::logLastExceptionInfo("Interop", std::string("Unexpected Exception calling ") + site.member,
                                  Zyr::makeLocation(site.file, site.line, site.prototype));
    } catch (...) {
        Zyr::logExceptionWhileLogging(site.file, site.line, site.prototype);
    }
}

char* strdupOut(const std::string& text)
{
    char* copy = ::strdup(text.c_str());
    if (copy == nullptr) {
        throw std::bad_alloc();
    }
    return copy;
}

} // namespace KeldarFFI
