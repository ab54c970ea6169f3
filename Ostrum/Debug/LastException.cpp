#include "Ostrum/Debug/LastException.h"

#include "Ostrum/AtomicPtr.h"

#include <boost/make_shared.hpp>

#include <exception>
#include <typeinfo>

namespace Zyr {

namespace {
thread_local AtomicPtr<ExceptionInfo> lastException;
} // namespace

ExceptionInfo::ExceptionInfo(std::string message, std::string type)
    : message_(std::move(message)), type_(std::move(type))
{
}

ExceptionInfo::~ExceptionInfo() = default;

void LastException::storeLastException()
{
    try {
        throw;
    } catch (const std::exception& e) {
        lastException = boost::make_shared<ExceptionInfo>(e.what(), demangle(typeid(e).name()));
    } catch (...) {
        lastException = boost::make_shared<ExceptionInfo>("Unknown Error", "Unknown Exception");
    }
}

bool LastException::hasLastException()
{
    return bool(lastException.get());
}

boost::shared_ptr<ExceptionInfo> LastException::getLastException()
{
    return lastException.get();
}

void LastException::clearLastException()
{
    lastException.reset();
}

} // namespace Zyr
