#include "Keldar/Security/Credentials.h"

#include "Keldar/Security/AesKey.h"
#include "Ostrum/StringUtil.h"

Credentials::Credentials(std::string user, std::string password)
    : user_(std::move(user)), password_(std::move(password))
{
}

Credentials::~Credentials()
{
    Zyr::Crypto::wipe(password_.data(), password_.size());
}

std::string Credentials::getUser() const
{
    return StringUtil::toLower(user_);
}

void Credentials::setUser(const std::string& user)
{
    user_ = user;
}

void Credentials::setPassword(const std::string& password)
{
    Zyr::Crypto::wipe(password_.data(), password_.size());
    password_ = password;
}

bool Credentials::operator==(const Credentials& other) const
{
    return getUser() == other.getUser() && password_ == other.password_;
}

std::ostream& operator<<(std::ostream& out, const Credentials& credentials)
{
    return out << "Credentials for user " << credentials.getUser();
}
