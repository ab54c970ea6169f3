#pragma once
// Credentials: the user name and password given at login. A plain copyable
// value; the password is kept exactly as set and compared byte for byte,
// the user name is kept as set and compared (and handed out) in lower case.
// The text form shows the user name only, never the password; each copy
// wipes its password buffer when it goes away. Not guarded: one thread at a
// time per object.

#include <fmt/ostream.h>

#include <ostream>
#include <string>

class Credentials {
public:
    Credentials() = default;
    Credentials(std::string user, std::string password);
    Credentials(const Credentials&) = default;
    Credentials& operator=(const Credentials&) = default;
    ~Credentials();

    // The user name in lower case (ASCII letters; other bytes unchanged, so
    // UTF-8 text stays valid); the stored value keeps its case.
    std::string getUser() const;
    void setUser(const std::string& user);
    const std::string& getPassword() const { return password_; }
    void setPassword(const std::string& password);

    // Equal lower-cased user names and byte-equal passwords.
    bool operator==(const Credentials& other) const;

private:
    std::string user_;
    std::string password_;
};

// "Credentials for user {0}" with the lower-cased user name.
std::ostream& operator<<(std::ostream& out, const Credentials& credentials);

template <>
struct fmt::formatter<Credentials> : fmt::ostream_formatter {};
