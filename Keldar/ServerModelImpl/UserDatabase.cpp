#include "Keldar/ServerModelImpl/UserDatabase.h"

#include "Ostrum/StringUtil.h"

#include <algorithm>

namespace ServerModel {

std::vector<boost::shared_ptr<UserDTO>> UserDatabase::searchUsers(const std::string& text,
                                                                  const std::string& groupName,
                                                                  std::size_t maximum) const
{
    const bool inGroup = !groupName.empty();
    const std::vector<std::int64_t> members = inGroup ? findUsersInGroup(groupName) : std::vector<std::int64_t>();
    const std::string needle = StringUtil::toLower(text);
    std::vector<boost::shared_ptr<UserDTO>> found;
    for (const boost::shared_ptr<UserDTO>& user : getUsers()) {
        if (inGroup && std::find(members.begin(), members.end(), user->getId()) == members.end()) {
            continue;
        }
        const bool matches = StringUtil::contains(StringUtil::toLower(user->getFirstname()), needle)
                             || StringUtil::contains(StringUtil::toLower(user->getLastname()), needle)
                             || StringUtil::contains(StringUtil::toLower(user->getUsername()), needle)
                             || StringUtil::contains(StringUtil::toLower(user->getEmail()), needle);
        if (!matches) {
            continue;
        }
        found.push_back(user);
        if (maximum != 0 && found.size() >= maximum) {
            break;
        }
    }
    return found;
}

std::vector<std::int64_t> UserDatabase::findUsersInGroup(const std::string& groupName) const
{
    const std::string wanted = StringUtil::toLower(groupName);
    for (const boost::shared_ptr<GroupDTO>& group : getGroups()) {
        const std::string domain = group->getDomain();
        const std::string key = domain.empty() ? group->getName() : domain + "\\" + group->getName();
        if (StringUtil::toLower(key) == wanted) {
            return group->getUsers();
        }
    }
    return std::vector<std::int64_t>();
}

std::vector<boost::shared_ptr<GroupDTO>> UserDatabase::searchGroups(const std::string& text, std::size_t maximum) const
{
    const std::string needle = StringUtil::toLower(text);
    std::vector<boost::shared_ptr<GroupDTO>> found;
    for (const boost::shared_ptr<GroupDTO>& group : getGroups()) {
        if (!StringUtil::contains(StringUtil::toLower(group->getName()), needle)) {
            continue;
        }
        found.push_back(group);
        if (maximum != 0 && found.size() >= maximum) {
            break;
        }
    }
    return found;
}

} // namespace ServerModel
