// The user directory's managers as the services make them, before any
// login: their places among the managers, their names and constants, and
// what they answer without a data store. The download and the searches run
// over the running application (BridgeUserDirectoryTests).

#include "Pontrel/Managers/CurrentUserManager.h"
#include "Pontrel/Managers/UserDatabaseManager.h"
#include "Pontrel/application/ApplicationServices.h"
#include "Pontrel/application/InteropInit.h"
#include "Pontrel/application/Managers.h"
#include "Pontrel/generated/Wrappers/Sequences.h"
#include "Pontrel/generated/Wrappers/ServerModel_UsersAndGroups.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <string>

namespace {

// Looks at the user directory's two managers as the shared services hand them out, without a
// login, a server or any queue to pump. The first test checks where they sit among the managers,
// that they refer back to the same services and bus, and that they answer without a data store.
// The second calls a static helper and needs no services.
TEST(UserDirectoryManagers, BothAreMadeAfterTheAlertsInTheirPlacesAndAnswerEmptyWithoutADataStore)
{
    Pontrel::InteropInit::load();
    const auto services = Pontrel::ApplicationServices::instance();
    const Pontrel::Managers& managers = *services->managers;
    // Members are laid out in the order they are declared, so rising addresses prove that order;
    // moving one of these four out of place fails the check.
    const std::uintptr_t places[] = {
        reinterpret_cast<std::uintptr_t>(&managers.alertManager),
        reinterpret_cast<std::uintptr_t>(&managers.currentUserManager),
        reinterpret_cast<std::uintptr_t>(&managers.userDatabaseManager),
        reinterpret_cast<std::uintptr_t>(&managers.formLogManager),
    };
    EXPECT_TRUE(std::is_sorted(std::begin(places), std::end(places)));

    ASSERT_TRUE(managers.currentUserManager);
    // Compared by address, since the manager must refer to the shared services object itself.
    EXPECT_EQ(&managers.currentUserManager->app, services.get());
    EXPECT_EQ(managers.currentUserManager->eventBus, services->eventBus);
    EXPECT_FALSE(managers.currentUserManager->currentUser());
    EXPECT_FALSE(managers.currentUserManager->currentUserJson());

    ASSERT_TRUE(managers.userDatabaseManager);
    const Pontrel::UserDatabaseManager& directory = *managers.userDatabaseManager;
    EXPECT_EQ(&directory.app, services.get());
    EXPECT_EQ(directory.eventBus, services->eventBus);
    EXPECT_EQ(directory.userFolder, "user");
    EXPECT_EQ(directory.databaseFilename, "UserDatabase.json");
    EXPECT_EQ(directory.metadataFilename, "UserDatabaseMetadata.json");
    EXPECT_EQ(directory.ETAG_KEY, "etag");
    EXPECT_EQ(Pontrel::UserDatabaseManager::RAM_CACHE_SECONDS, 30.0);
    EXPECT_FALSE(directory.databasePath());
    EXPECT_FALSE(directory.metadataPath());

    const auto request = Pontrel::UserAndGroupSearchRequest::make();
    request->setType(Pontrel::UserSearchType::UsersAndGroups);
    const auto response = managers.userDatabaseManager->search(request);
    ASSERT_TRUE(response);
    // Having nothing to search gives a response with an empty list, not a null response or an
    // absent list; total and sections stay unset.
    ASSERT_TRUE(response->hasList());
    EXPECT_EQ(response->getList()->size(), 0);
    EXPECT_FALSE(response->hasTotalNumber());
    EXPECT_FALSE(response->hasSections());
}

TEST(UserDirectoryManagers, ADomainIsPutBeforeANameThatHasNone)
{
    struct Row {
        std::string domain;
        std::string name;
        std::string expected;
    };
    // A name that already has a domain keeps it, even another one: LAB with OTHER\kwan stays
    // OTHER\kwan. Without a domain to add, jdoe gets no leading backslash.
    for (const Row& row : {Row{"CORP", "jdoe", "CORP\\jdoe"}, Row{"CORP", "CORP\\jdoe", "CORP\\jdoe"},
                           Row{"", "jdoe", "jdoe"}, Row{"LAB", "OTHER\\kwan", "OTHER\\kwan"}}) {
        EXPECT_EQ(Pontrel::UserDatabaseManager::makeDomainSpecificName(row.domain, row.name), row.expected)
            << row.domain << " " << row.name;
    }
}

} // namespace
