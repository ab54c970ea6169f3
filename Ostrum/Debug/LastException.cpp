/*
 * Keeps, for each thread apart, a record of the exception last stored there. A store replaces the
 * record whole, and a clear empties it.
 */
#include "Ostrum/Debug/LastException.h"

#include "Ostrum/AtomicPtr.h"

#include <boost/make_shared.hpp>

#include <exception>
#include <string>
#include <typeinfo>

namespace Zyr {

namespace {
thread_local AtomicPtr<ExceptionInfo> lastException;

// BOOST_THROW_EXCEPTION throws a boost::wrapexcept<E> deriving from E; the
// record names E, by which the bridge tells failures apart.
std::string thrownClassName(const std::exception& e)
{
    // "boost::wrapexcept<Foo::Bar>" loses these 18 leading characters and the closing '>', which
    // leaves "Foo::Bar".
    static const std::string wrapper = "boost::wrapexcept<";
    std::string name = demangle(typeid(e).name());
    if (name.compare(0, wrapper.size(), wrapper) == 0 && name.back() == '>') {
        name = name.substr(wrapper.size(), name.size() - wrapper.size() - 1);
        // A template name may be demangled as "A<B> >": the space before the cut '>' goes too.
        while (!name.empty() && name.back() == ' ') {
            name.pop_back();
        }
    }
    return name;
}
} // namespace

ExceptionInfo::ExceptionInfo(std::string message, std::string type)
    : message_(std::move(message)), type_(std::move(type))
{
}

ExceptionInfo::~ExceptionInfo() = default;

void LastException::storeLastException()
{
    try {
        // Rethrowing is how the type is found; with no exception being handled it would end the
        // process.
        throw;
    } catch (const std::exception& e) {
        lastException = boost::make_shared<ExceptionInfo>(e.what(), thrownClassName(e));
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
