// The demonstration server. Usage: velmor_demo_server <scratch folder>.
// Serves the sample tree over HTTPS on the loopback interface with a
// self-signed certificate made for this run (the program asks the person to
// accept it), for one account whose password is drawn at random per run.
// Before it writes its address and the account to "<folder>/account"
// (mode 0600) it saves the program's client configuration, in the
// configuration folder the environment names, with the server as the
// current one, and leaves the account's user name, and nothing else of it,
// in the program's stored credentials (the Secret Service of the session
// bus it is given), as a login to the server would have left them. So the
// login screen opens with the server and the user filled in. Runs until
// SIGINT or SIGTERM.

#include "Keldar/ClientConfig.h"
#include "Keldar/InstallID.h"
#include "Keldar/JSON/JsonWrapper.h"
#include "Keldar/Security/StoredCredentials.h"
#include "Keldar/Security/StoredCredentialsData.h"
#include "Keldar/Security/tests/FakeKeyList.h"
#include "Keldar/ServerConfig.h"
#include "Keldar/ServerModelImpl/SecurityPolicy.h"
#include "Keldar/tests/TestApplication.h"
#include "OSX/VelmorDocsOSX/PlatformOSX/Data/DataPaths.h"
#include "Ostrum/ServerAddress.h"
#include "TestSupport/Loopback/DemoSampleTree.h"
#include "TestSupport/Loopback/LoopbackServer.h"

#include <boost/filesystem/operations.hpp>
#include <boost/make_shared.hpp>

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <exception>
#include <random>
#include <string>

namespace {

constexpr const char* kDemoUser = "demo";

std::string randomPassword()
{
    static const std::string alphabet = "abcdefghijkmnopqrstuvwxyzABCDEFGHJKLMNPQRSTUVWXYZ23456789";
    std::random_device source;
    std::uniform_int_distribution<std::size_t> pick(0, alphabet.size() - 1);
    std::string password;
    for (int i = 0; i < 16; ++i) {
        password += alphabet[pick(source)];
    }
    return password;
}

void saveClientConfig(const VelmorTest::LoopbackServer& server, const VelmorTest::DemoSampleTree& tree)
{
    boost::filesystem::create_directories(DataPaths::getConfigPath());
    boost::filesystem::permissions(DataPaths::getConfigPath(), boost::filesystem::owner_all);
    // The application's own configuration, so that what the server's
    // configuration saves of itself (its policy, its keychain key) reaches
    // the same file.
    VelmorTest::TestApplication& app = VelmorTest::TestApplication::instance();
    // The credentials' key derives from the install identity, as the
    // program's key list gives it; the store is the program's own.
    app.setKeyList(boost::make_shared<VelmorTest::FakeKeyList>());
    app.setStoredCredentials(StoredCredentials::make());
    app.loadSavedConfig();
    const ClientConfigPtr config = app.getClientConfig();
    const ServerConfigPtr current = ServerConfig::make(ServerAddress::make(server.url()));
    current->setName(VelmorTest::DemoSampleTree::ServerName);
    // Before a login the client's built-in policy is in force, and it does
    // not let a user name be remembered: the account's store gets a copy of
    // the tree's policy, which does. The copy is not marked as the server's,
    // so the first login stays a first contact (no device status check
    // beside it, so one certificate prompt); the login fetches the server's.
    current->setDatabaseID(VelmorTest::DeviceApiModel::databaseIdFor(kDemoUser));
    config->setServerConfig(current);
    config->setCurrentServerUrl(current->getUrl());
    current->saveSecurityPolicy(boost::make_shared<SecurityPolicy>(JsonWrapper::parse(tree.policies.policyJson())), "");
    const StoredCredentialsDataPtr remembered = StoredCredentialsData::make();
    remembered->setUsername(kDemoUser);
    app.getStoredCredentials()->storeCredentialsData(current, remembered);
    config->setServerConfig(current);
    if (!config->save()) {
        throw std::runtime_error("could not save the client configuration");
    }
}

// Written whole under a temporary name and then renamed, so a reader never
// sees half of it.
void writeAccount(const boost::filesystem::path& folder, const std::string& text)
{
    const boost::filesystem::path partial = folder / "account.partial";
    const int fd = ::open(partial.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0 || ::write(fd, text.data(), text.size()) != static_cast<ssize_t>(text.size()) || ::close(fd) != 0) {
        throw std::runtime_error("could not write " + partial.string());
    }
    boost::filesystem::rename(partial, folder / "account");
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <scratch folder>\n", argv[0]);
        return 2;
    }
    sigset_t stop;
    sigemptyset(&stop);
    sigaddset(&stop, SIGINT);
    sigaddset(&stop, SIGTERM);
    // Blocked before the server's thread starts, so only sigwait takes them.
    pthread_sigmask(SIG_BLOCK, &stop, nullptr);
    try {
        const boost::filesystem::path folder = argv[1];
        boost::filesystem::create_directory(folder / "server");
        boost::filesystem::permissions(folder / "server", boost::filesystem::owner_all);
        VelmorTest::LoopbackServer::Options options;
        options.lifetime = std::chrono::hours(24 * 365);
        options.keepRecords = false;
        VelmorTest::LoopbackServer server(folder / "server", options);
        server.setCertificateKind(VelmorTest::CertificateKind::SelfSigned);
        const std::string password = randomPassword();
        const VelmorTest::DemoSampleTree tree(server, kDemoUser, password, InstallID::sharedInstance().getDevicePart());
        saveClientConfig(server, tree);
        writeAccount(folder, "address=" + server.url() + "\nuser=" + kDemoUser + "\npassword=" + password + "\n");
        int signal = 0;
        sigwait(&stop, &signal);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "velmor_demo_server: %s\n", e.what());
        return 1;
    }
    return 0;
}
