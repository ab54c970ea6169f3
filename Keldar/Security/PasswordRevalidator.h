#pragma once
// PasswordRevalidator: the scheduled renewal of a server session. It holds
// the controller weakly; when it runs and the controller still exists with
// an authenticated token and no later login has scheduled a renewal of its
// own, it starts a new login with the token's credentials, otherwise it
// does nothing. Runs on the worker pool.

#include <boost/shared_ptr.hpp>
#include <boost/weak_ptr.hpp>

#include <cstdint>

class AuthTokenController;

class PasswordRevalidator {
public:
    // `renewal`: the controller's number of this renewal.
    PasswordRevalidator(const boost::shared_ptr<AuthTokenController>& controller, std::uint64_t renewal);
    void operator()() const;

private:
    boost::weak_ptr<AuthTokenController> controller_;
    std::uint64_t renewal_;
};
