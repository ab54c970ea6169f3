// A process that writes acknowledgements and dies, for the crash test of
// the acknowledgement queue. It defines write, writev, rename and unlink
// itself (the program's own definitions come before the C library's for
// every library it loads) and ends with _exit(77) at the Nth write to a
// regular file, rename or delete below SYNCACK_CRASH_UNDER, when
// SYNCACK_CRASH_AT is N. It prints "inserted <id>" once insert has returned
// and "done" at the end.
//
//   syncack_crash_child <queue folder> <first id>
//
// Two acknowledgement files of four entries each, ids from <first id> on.

#include "Keldar/Data/NodeSource/tests/IndexTestSupport.h"
#include "Keldar/Data/SyncAckQueue.h"
#include "Keldar/Data/tests/SyncControllerRecorder.h"
#include "Keldar/tests/TestApplication.h"
#include "Keldar/tests/TestKeySettings.h"
#include "TestSupport/CrashAtFileOperation.h"

#include <boost/filesystem/operations.hpp>
#include <boost/make_shared.hpp>

#include <cstdio>
#include <cstdlib>
#include <string>

int main(int argc, char** argv)
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s <queue folder> <first id>\n", argv[0]);
        return 2;
    }
    const boost::filesystem::path folder(argv[1]);
    const long long firstId = std::stoll(argv[2]);
    boost::filesystem::create_directories(folder.parent_path() / "keys");
    VelmorTest::useTestKeySettings(folder.parent_path() / "keys");
    VelmorTest::TestApplication& app = VelmorTest::TestApplication::instance();
    app.setKeyList(boost::make_shared<VelmorTest::SeededKeyList>(4343));
    const auto server = VelmorTest::FakeServer::withDeviceEncryption(true);
    app.setServer(server);
    const auto store = boost::make_shared<VelmorTest::FakeDataStore>();
    store->server = server;
    const auto controller = boost::make_shared<SyncControllerRecorder>();

    const char* crashUnder = std::getenv("SYNCACK_CRASH_UNDER");
    const char* crashAt = std::getenv("SYNCACK_CRASH_AT");
    if (crashUnder && crashAt) {
        VelmorTest::CrashAt::arm({crashUnder}, std::atol(crashAt));
    }
    const auto queue = boost::make_shared<SyncAckQueue>(controller, store, folder);
    long long id = firstId;
    for (int file = 0; file < 2; ++file) {
        const SyncAckPtr ack = queue->makeSyncAck();
        for (int i = 0; i < 4; ++i, ++id) {
            ack->insert(NodeIDConcreteType<NodeIDTypes::ChannelNode_type>(id), "add", id);
            std::printf("inserted %lld\n", id);
            std::fflush(stdout);
        }
        ack->enqueue(false);
    }
    std::printf("done\n");
    std::fflush(stdout);
    return 0;
}
