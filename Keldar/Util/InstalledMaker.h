#pragma once
// InstalledMaker<Product, NotAvailable, Args...>: the one maker of a class
// of objects that another part of the program provides (installed at
// start-up; tests install doubles). make before a maker is installed
// throws NotAvailable. Install before other threads make; make may then be
// called from any thread.

#include <boost/shared_ptr.hpp>

#include <functional>
#include <mutex>
#include <utility>

template <class Product, class NotAvailable, class... Args>
class InstalledMaker {
public:
    using Maker = std::function<boost::shared_ptr<Product>(Args...)>;

    // An empty maker uninstalls.
    static void install(Maker maker)
    {
        std::lock_guard<std::mutex> lock(mutex());
        slot() = std::move(maker);
    }

    static boost::shared_ptr<Product> make(Args... args)
    {
        Maker maker;
        {
            std::lock_guard<std::mutex> lock(mutex());
            maker = slot();
        }
        if (!maker) {
            throw NotAvailable("No maker installed for this class");
        }
        return maker(std::forward<Args>(args)...);
    }

private:
    static std::mutex& mutex()
    {
        static std::mutex instance;
        return instance;
    }
    static Maker& slot()
    {
        static Maker instance;
        return instance;
    }
};
