#pragma once
// The session double at the loopback server's address: the production
// request factory (the platform's transport), a real request queue, the
// token's cookie on every queued request, the token controller's reports
// recorded. Make it with boost::make_shared.

#include "Keldar/Server/RequestFactoryImpl.h"
#include "Keldar/tests/TestApplication.h"
#include "Ostrum/ServerAddress.h"

#include <boost/make_shared.hpp>

#include <mutex>
#include <string>

namespace VelmorTest {

class LoopbackSession : public FakeServer {
public:
    explicit LoopbackSession(const std::string& url) : address_(ServerAddress::make(url)) {}
    ServerAddressPtr getAddress() const override { return address_; }
    RequestFactoryPtr getRequestFactory() override
    {
        std::lock_guard<std::mutex> lock(factoryMutex_);
        if (!factory_)
            factory_ = boost::make_shared<RequestFactoryImpl>(shared_from_this());
        return factory_;
    }

private:
    const ServerAddressPtr address_;
    std::mutex factoryMutex_;
    RequestFactoryPtr factory_;
};

} // namespace VelmorTest
