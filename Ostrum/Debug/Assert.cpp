#include "Ostrum/Debug/Assert.h"

#include "Ostrum/Debug/Break.h"
#include "Ostrum/Debug/Channel.h"
#include "Ostrum/ExceptionBase.h"

#include <cstring>

namespace boost {

namespace {

const char* const NULL_POINTER_EXPR = "px != 0";

const char* baseName(const char* file)
{
    const char* slash = std::strrchr(file, '/');
    return slash ? slash + 1 : file;
}

} // namespace

void assertion_failed(char const* expr, char const* function, char const* file, long line)
{
    ZYR_ERROR("ASSERT_FAILED", "in {0}:{1}, {2}\n{3}", baseName(file), line, function, expr);
    if (std::strcmp(expr, NULL_POINTER_EXPR) == 0) {
        throw Zyr::NullPointerException();
    }
}

void assertion_failed_msg(char const* expr, char const* msg, char const* function, char const* file, long line)
{
    ZYR_ERROR("ASSERT_FAILED", "in {0}:{1}, {2} \"{4}\"\n{3}", baseName(file), line, function, expr, msg);
    Zyr::_DebugBreak();
}

} // namespace boost
